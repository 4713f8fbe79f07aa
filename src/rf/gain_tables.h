// The built-in GainDevPgc tables: 11 rows x 41 columns of gain deviations in dB, falling from
// row 0 to row 10 and largest in the last columns. They are this library's own defaults,
// built around the cells the receivers' designs fix (row 5, columns 0-3, the four corners and
// the range of each table); they are not the measurements of any phone.
#pragma once

#include <array>

namespace qvx::rf {

constexpr int gain_rows = 11;
constexpr int gain_columns = 41;
using GainRow = std::array<double, gain_columns>;
using GainTable = std::array<GainRow, gain_rows>;

extern const GainTable r62_default;        // -3.27 to 5.91
extern const GainTable r62_bright_default; // -2.673 to 7.800
extern const GainTable g74_bright_default; // -2.652 to 3.936
extern const GainTable g74_smarti_default; // -4.646 to 4.525
extern const GainTable d27x_default;       // -1.93 to 3.48
extern const GainTable n83_ru_default;     // -2.361 to 2.781
extern const GainTable xj27_default;       // -2.592 to 1.583
// The R62 Smarti front end shares the R62 default's values.
inline const GainTable &r62_smarti_default = r62_default;

} // namespace qvx::rf
