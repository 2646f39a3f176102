/* SPDX-License-Identifier: MIT */
/* The libretro core's machine statics: every writable static of the game, the console's
   services and the libraries linked into the machine, gathered between two marks so that a
   power-on can put them back as a fresh process has them and a snapshot can copy them
   (console/control/memory.h). Read-only data and relocated constants (.data.rel.ro) stay
   where they are. A new static in one of these libraries is covered without anyone naming it;
   the host side's few statics inside them are marked CON_HOST_STATIC (.voltwing_host). */
SECTIONS
{
  .voltwing_machine : ALIGN(64)
  {
    __voltwing_machine_start = .;
    *libgame.a:*(.data .data.[!r]* .data.rel .data.rel.local .data.rel.local.* .bss .bss.* COMMON)
    *libconsole_*.a:*(.data .data.[!r]* .data.rel .data.rel.local .data.rel.local.* .bss .bss.* COMMON)
    *libadpcm_codec.a:*(.data .data.[!r]* .data.rel .data.rel.local .data.rel.local.* .bss .bss.* COMMON)
    *libxmp_machine.a:*(.data .data.[!r]* .data.rel .data.rel.local .data.rel.local.* .bss .bss.* COMMON)
    . = ALIGN(64);
    __voltwing_machine_end = .;
  }
}
INSERT AFTER .data;
