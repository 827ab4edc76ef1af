#include "input/DecimalToDouble.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace quildot {
namespace {

// What the C library makes of the same number written out.
double byStrtod(std::uint64_t mantissa, std::int64_t exponent) {
    return std::strtod((std::to_string(mantissa) + "e" + std::to_string(exponent)).c_str(),
                       nullptr);
}

TEST(DecimalToDouble, TheHardCasesComeOutAsStrtodMakesThem) {
    struct Case {
        std::uint64_t mantissa;
        std::int64_t exponent;
    };
    const Case cases[] = {
        {0, 0},
        {0, 99999},
        {1, 0},
        {9007199254740993, 0},    // 2^53 + 1: a halfway case, to the even 2^53
        {9007199254740995, 0},    // to the even 2^53 + 4
        {18014398509481985, 0},   // halfway in the next binade
        {999999999999999999, 0},  // the most digits the reader keeps
        {5, -1},                  // 0.5 exactly
        {25, -1},                 // 2.5
        {32767499999999999, -12}, // just under 32767.5
        {327675, -1},             // 32767.5
        {1, 23},                  // past the exact powers of ten
        {1, -23},
        {17976931348623157, 292}, // the largest double
        {17976931348623158, 292}, // rounds down to it
        {17976931348623159, 292}, // infinity
        {1, 309},
        {1, 400},
        {22250738585072011, -324}, // just below the smallest normal
        {22250738585072014, -324}, // the smallest normal
        {49406564584124654, -340}, // the smallest subnormal
        {24703282292062327, -340}, // just under half of it: 0
        {24703282292062328, -340}, // just over half: the smallest subnormal
        {1, -330},
        {123456789012345678, -200},
        {123456789012345678, 200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decimalToDouble(c.mantissa, c.exponent), byStrtod(c.mantissa, c.exponent))
            << c.mantissa << "e" << c.exponent;
    }
}

TEST(DecimalToDouble, AgreesWithStrtodOnManyNumbers) {
    std::mt19937_64 random(20261225);
    std::uniform_int_distribution<std::int64_t> exponents(-345, 330);
    std::uniform_int_distribution<int> lengths(1, 18);
    int differ = 0;
    for (int i = 0; i < 100000; ++i) {
        std::uint64_t limit = 1;
        for (int digit = lengths(random); digit > 0; --digit)
            limit *= 10;
        const std::uint64_t mantissa = random() % limit;
        const std::int64_t exponent = exponents(random);
        if (decimalToDouble(mantissa, exponent) != byStrtod(mantissa, exponent) && ++differ < 10) {
            ADD_FAILURE() << mantissa << "e" << exponent;
        }
    }
    EXPECT_EQ(differ, 0);
}

} // namespace
} // namespace quildot
