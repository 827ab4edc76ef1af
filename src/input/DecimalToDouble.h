#pragma once

#include <cstdint>

namespace quildot {

// mantissa x 10^exponent as the nearest double (halves to the even neighbour), infinity when it
// is beyond the largest double, in whole-number arithmetic: no long double, no locale. Exact
// as strtod is for every such number.
double decimalToDouble(std::uint64_t mantissa, std::int64_t exponent);

} // namespace quildot
