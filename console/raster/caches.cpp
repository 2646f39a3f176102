// SPDX-License-Identifier: MIT
// The rasterizer's caches of texel columns and rows: worked out once for the glyphs of a text block.
#include "console/raster/caches.h"

#include <algorithm>
#include <cstring>

#include "console/raster/rows.h"
#include "console/raster/vector_rows.h"

namespace gs {

namespace {

// texel_columns(), through the vector rows where the machine has them.
void sample(int *cols, int n, int p0, double x1, double x2, double u1, double u2, int size)
{
    if (const VectorRows *v = vector_rows()) v->texel_columns(cols, n, p0, x1, x2, u1, u2, size);
    else texel_columns(cols, n, p0, x1, x2, u1, u2, size);
}

}  // namespace

const int *columns(Kit &k, const Command &c, int x0, int n)
{
    sample(k.col_u.data(), n, x0, c.x1, c.x2, c.u1, c.u2, c.tex.width);
    std::fill(k.col_u.begin() + n, k.col_u.begin() + std::max(n, GLYPH_ROW), 0);
    return k.col_u.data();
}

namespace {

const Kit::Columns &keyed_columns(Kit &k, const Command &c, int x0, int n, bool keyed,
                                  const Kit::ColumnsKey &key)
{
    Kit::Columns *set = &k.col_scratch;
    if (keyed) {
        u64 bits_x, bits_w;
        std::memcpy(&bits_x, &key.from_x1, 8);
        std::memcpy(&bits_w, &key.width, 8);
        u64 h = (bits_x ^ (bits_w * 0x9e3779b97f4a7c15ull) ^ u64(n)) * 0xff51afd7ed558ccdull;
        static_assert(Kit::COLUMN_SETS == 2 << 7, "two ways for each 7-bit hash");
        const size_t pair = size_t(h >> 57);
        Kit::Columns *way = &k.col_sets[2 * pair];
        for (int w = 0; w < 2; w++) {
            if (same_key(way[w].key, key)) {
                k.col_recent[pair] = u8(w);
                return way[w];
            }
        }
        const int w = 1 - k.col_recent[pair];
        k.col_recent[pair] = u8(w);
        set = &way[w];
        set->key = key;
    }
    int cols[Kit::COLUMN_SET] = {};
    sample(cols, n, x0, c.x1, c.x2, c.u1, c.u2, c.tex.width);
    set->base = u8(cols[0]);
    set->stepped = true;
    for (int i = 0; i < Kit::COLUMN_SET; i++) {
        set->bytes[i] = u8(cols[i]);
        const int skip = cols[i] - cols[0] - i;
        set->stepped &= i >= n || skip == 0 || skip == 1;
        set->step[i] = i < n && skip == 1 ? 0xff : 0;
    }
    return *set;
}

}  // namespace

// The lines of a text block start at the same place and advance alike, so the piece at the
// same place on the line before usually has the same key: its copy is looked at first, in
// order, before the table, whose sets lie wherever their hash puts them. Here it did not
// hold the key, and takes the set the table has or works out.
const Kit::Columns &new_line_columns(Kit &k, const Command &c, int x0, int n, size_t piece)
{
    Kit::ColumnsKey key;
    const bool keyed = columns_key(c, x0, n, key);
    if (!keyed || piece >= k.line_cols.size()) return keyed_columns(k, c, x0, n, keyed, key);
    Kit::Columns &kept = k.line_cols[piece];
    kept = keyed_columns(k, c, x0, n, keyed, key);
    return kept;
}

// The rows are worked out together as the columns are (the same rule, so the same texels),
// instead of one rounding at a time inside the row loop. They depend on the row only through
// y - y1, exact in double, so sprites with the same offset, height and texture range (the
// glyphs of a line) share them.
bool rows(Kit &k, const Command &c, int y0, int y1)
{
    if (size_t(y1 - y0) > k.row_v.size()) return false;
    Kit::RowsKey key{true, double(y0) - double(c.y1), double(c.y2) - double(c.y1),
                     double(c.v1), double(c.v2), c.tex.height, y1 - y0};
    const Kit::RowsKey &had = k.row_key;
    if (!(had.valid && had.from_y1 == key.from_y1 && had.height == key.height &&
          had.v1 == key.v1 && had.v2 == key.v2 && had.size == key.size && had.rows == key.rows)) {
        sample(k.row_v.data(), y1 - y0, y0, c.y1, c.y2, c.v1, c.v2, c.tex.height);
        k.row_key = key;
    }
    return true;
}

}  // namespace gs
