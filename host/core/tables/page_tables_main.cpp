// SPDX-License-Identifier: MIT
// The build's tool that writes the page's tables (page_tables.js) into a file.
//
//   voltwing_page_tables OUT    writes OUT, a script that sets window.VoltwingTables
#include <cstdio>
#include <string>

#include "host/core/files/output_file.h"
#include "host/core/tables/page_tables.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: voltwing_page_tables OUT\n");
        return 2;
    }
    const std::string js = host::page_tables_script();
    host::OutputFile out;
    std::string error;
    if (!out.open(argv[1], error) || !out.write(js.data(), js.size()) || !out.commit()) {
        std::fprintf(stderr, "voltwing_page_tables: %s\n", error.empty() ? out.error().c_str() : error.c_str());
        return 1;
    }
    return 0;
}
