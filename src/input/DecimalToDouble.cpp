/*
 * Converts a decimal mantissa and a power of ten to the nearest double by long division on whole
 * numbers of any length. Zero, small exact operands and values out of range are settled first,
 * without big numbers. Any other value becomes a fraction of two BigNumbers, whose binary exponent
 * decides how far to scale it, so that the integer quotient holds the result's bits plus one. That
 * last bit and the remainder then decide the rounding.
 */
#include "input/DecimalToDouble.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quildot {

namespace {

// A non-negative whole number in 32-bit limbs, least significant first, without leading zeros.
class BigNumber {
public:
    explicit BigNumber(std::uint64_t value) {
        for (; value != 0; value >>= 32)
            limbs_.push_back(static_cast<std::uint32_t>(value));
    }

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            // The sum cannot overflow: (2^32 - 1)^2 plus a carry of 2^32 - 1 is still below 2^64.
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    }

    void multiplyByPowerOfTen(std::int64_t power) {
        // 10^9 is the largest power of ten that fits a 32-bit factor; 10^22 takes two rounds here
        // and four by 10 below.
        for (; power >= 9; power -= 9)
            multiply(1000000000U);
        for (; power > 0; --power)
            multiply(10U);
    }

    void shiftLeft(std::int64_t bits) {
        if (limbs_.empty() || bits <= 0) return;
        const auto whole = static_cast<std::size_t>(bits / 32);
        const auto rest = static_cast<unsigned>(bits % 32);
        limbs_.insert(limbs_.begin(), whole, 0U);
        // A shift by whole limbs has to stop here: the loop would shift a 32-bit limb right by 32,
        // which is undefined.
        if (rest == 0) return;
        std::uint32_t carry = 0;
        for (std::size_t i = whole; i < limbs_.size(); ++i) {
            const std::uint32_t limb = limbs_[i];
            limbs_[i] = limb << rest | carry;
            carry = limb >> (32 - rest);
        }
        if (carry != 0) limbs_.push_back(carry);
    }

    void shiftRightOne() {
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            const std::uint32_t next = i + 1 < limbs_.size() ? limbs_[i + 1] : 0U;
            limbs_[i] = limbs_[i] >> 1 | next << 31;
        }
        trim();
    }

    // this -= other, where other <= this.
    void subtract(const BigNumber& other) {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::int64_t difference = std::int64_t{limbs_[i]} - borrow -
                                      (i < other.limbs_.size() ? std::int64_t{other.limbs_[i]} : 0);
            // A negative difference borrows 2^32 from the next limb. For 2^32 - 1 the low limb
            // becomes 4294967295 and the high one 1 - 1 = 0, which trim() drops.
            borrow = difference < 0 ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        trim();
    }

    [[nodiscard]] std::int64_t bitLength() const {
        if (limbs_.empty()) return 0;
        std::int64_t bits = static_cast<std::int64_t>(limbs_.size() - 1) * 32;
        for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1)
            ++bits;
        return bits;
    }

    [[nodiscard]] bool isZero() const { return limbs_.empty(); }

    friend int compare(const BigNumber& a, const BigNumber& b) {
        // The limb counts decide only because neither number has leading zeros.
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

private:
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;
};

int decimalDigits(std::uint64_t value) {
    int digits = 0;
    for (; value != 0; value /= 10)
        ++digits;
    return digits;
}

} // namespace

double decimalToDouble(std::uint64_t mantissa, std::int64_t exponent) {
    if (mantissa == 0) return 0.0;
    // Exact operands give a correctly rounded product or quotient: 10^22 is the largest power of
    // ten a double holds exactly, 2^53 the largest whole run of integers.
    constexpr double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        const auto m = static_cast<double>(mantissa);
        // 15 with exponent -1 gives 15 / 10 = 1.5. Dividing rounds once, where multiplying by an
        // inexact 0.1 would round twice.
        return exponent >= 0 ? m * exactPowers[exponent] : m / exactPowers[-exponent];
    }
    // At least 10^309, or less than 10^-324 (below half the smallest subnormal).
    const int digits = decimalDigits(mantissa);
    if (digits + exponent > 309) return std::numeric_limits<double>::infinity();
    if (digits + exponent < -324) return 0.0;

    // The value as the fraction numerator / denominator.
    BigNumber numerator(mantissa);
    // After the range checks the exponent lies between -344 and 308, since a mantissa has 1 to 20
    // digits, so both numbers stay small.
    BigNumber denominator(1);
    if (exponent >= 0) {
        numerator.multiplyByPowerOfTen(exponent);
    } else {
        denominator.multiplyByPowerOfTen(-exponent);
    }
    // Its binary exponent: 2^e <= value < 2^(e + 1).
    std::int64_t e = numerator.bitLength() - denominator.bitLength();
    {
        BigNumber low = denominator;
        BigNumber high = numerator;
        if (e >= 0) {
            low.shiftLeft(e);
        } else {
            high.shiftLeft(-e);
        }
        // The difference in bit lengths is either right or one too large. 10^23 has 77 bits
        // against 1 for the denominator, so e = 76, and 2^76 <= 10^23 keeps it.
        if (compare(high, low) < 0) --e;
    }
    if (e > 1023) return std::numeric_limits<double>::infinity();
    // The significant bits the result has room for: 53, fewer for a subnormal.
    const std::int64_t precision = e >= -1022 ? 53 : std::max<std::int64_t>(0, 53 - (-1022 - e));
    // quotient = floor(value * 2^(precision - e)): precision bits and one for the rounding.
    const std::int64_t shift = precision - e;
    if (shift >= 0) {
        numerator.shiftLeft(shift);
    } else {
        denominator.shiftLeft(-shift);
    }
    // Lines the divisor up with the quotient's top bit. The halvings in the loop lose nothing
    // until the last, after which the divisor is no longer used.
    denominator.shiftLeft(precision);
    std::uint64_t quotient = 0;
    for (std::int64_t bit = precision; bit >= 0; --bit) {
        if (compare(numerator, denominator) >= 0) {
            numerator.subtract(denominator);
            quotient |= std::uint64_t{1} << bit;
        }
        denominator.shiftRightOne();
    }
    std::uint64_t significand = quotient >> 1;
    const bool half = (quotient & 1U) != 0;
    // Rounds up above a half, and at an exact half only from an odd significand. 10^23 gives
    // quotient 11920928955078125 and remainder 0: a tie, so the even 5960464477539062 stays.
    if (half && (!numerator.isZero() || (significand & 1U) != 0)) ++significand;
    return std::ldexp(static_cast<double>(significand), static_cast<int>(e - precision + 1));
}

} // namespace quildot
