#pragma once

#include <array>

#include "platform/base/bytes.h"

namespace zel {

/// Arithmetic in Z_q[X]/(X^256 + 1), shared by ML-KEM and ML-DSA. No branch, index or division in here depends on a
/// coefficient. `Root` is a primitive root of unity of order 2^(Layers + 1), and `Layers` the depth of the NTT.
template <uint32_t Q, uint32_t Root, unsigned Layers>
struct Ring {
    static constexpr size_t kDegree = 256;

    /// Coefficients are always reduced: from 0 to Q - 1.
    struct Polynomial : std::array<uint32_t, kDegree> {
        Polynomial() : std::array<uint32_t, kDegree>{} {}
        Polynomial(const Polynomial&) = default;
        Polynomial& operator=(const Polynomial&) = default;
        ~Polynomial() { wipe(this->data(), sizeof *this); }

        friend Polynomial operator+(const Polynomial& a, const Polynomial& b) {
            return generate([&](size_t i) { return add(a[i], b[i]); });
        }
        friend Polynomial operator-(const Polynomial& a, const Polynomial& b) {
            return generate([&](size_t i) { return subtract(a[i], b[i]); });
        }
    };

    /// All ones if a < b, else zero; both must be below 2^31.
    static uint32_t maskIfLess(uint32_t a, uint32_t b) {
        uint32_t mask = 0 - ((a - b) >> 31);
        asm("" : "+r"(mask));  // Or the optimiser might make a branch of it.
        return mask;
    }

    /// Barrett division, for quotients below 2^32.
    template <uint32_t Divisor>
    static uint32_t divide(uint64_t value) {
        constexpr uint64_t kReciprocal = UINT64_MAX / Divisor;
        const auto estimate = static_cast<uint64_t>(static_cast<__uint128_t>(value) * kReciprocal >> 64);
        const auto remainder = static_cast<uint32_t>(value - estimate * Divisor);
        return static_cast<uint32_t>(estimate) + (~maskIfLess(remainder, Divisor) & 1);
    }

    static uint32_t reduceOnce(uint32_t value) { return value - (Q & ~maskIfLess(value, Q)); }
    static uint32_t add(uint32_t a, uint32_t b) { return reduceOnce(a + b); }
    static uint32_t subtract(uint32_t a, uint32_t b) { return reduceOnce(a + Q - b); }
    static uint32_t multiply(uint32_t a, uint32_t b) {
        const uint64_t product = uint64_t{a} * b;
        return static_cast<uint32_t>(product - uint64_t{divide<Q>(product)} * Q);
    }

    template <class Coefficient>
    static Polynomial generate(Coefficient coefficient) {
        Polynomial result;
        for (size_t i = 0; i < kDegree; ++i) result[i] = coefficient(i);
        return result;
    }

    template <class Function>
    static Polynomial map(const Polynomial& polynomial, Function function) {
        return generate([&](size_t i) { return function(polynomial[i]); });
    }

    /// The powers of `Root`, in bit-reversed order.
    static constexpr auto kZetas = [] {
        std::array<uint32_t, size_t{1} << Layers> zetas{};
        uint64_t power = 1;
        for (size_t exponent = 0; exponent < zetas.size(); ++exponent, power = power * Root % Q) {
            size_t reversed = 0;
            for (unsigned bit = 0; bit < Layers; ++bit) reversed = reversed << 1 | (exponent >> bit & 1);
            zetas[reversed] = static_cast<uint32_t>(power);
        }
        return zetas;
    }();

    static Polynomial ntt(Polynomial f) {
        size_t next = 1;
        for (size_t length = kDegree / 2; length >= kDegree >> Layers; length /= 2) {
            for (size_t start = 0; start < kDegree; start += 2 * length) {
                const uint32_t zeta = kZetas[next++];
                for (size_t j = start; j < start + length; ++j) {
                    const uint32_t t = multiply(zeta, f[j + length]);
                    f[j + length] = subtract(f[j], t);
                    f[j] = add(f[j], t);
                }
            }
        }
        return f;
    }

    static Polynomial inverseNtt(Polynomial f) {
        size_t next = kZetas.size() - 1;
        for (size_t length = kDegree >> Layers; length < kDegree; length *= 2) {
            for (size_t start = 0; start < kDegree; start += 2 * length) {
                const uint32_t zeta = kZetas[next--];
                for (size_t j = start; j < start + length; ++j) {
                    const uint32_t t = f[j];
                    f[j] = add(t, f[j + length]);
                    f[j + length] = multiply(zeta, subtract(f[j + length], t));
                }
            }
        }
        constexpr uint32_t kInverseOfTwoToLayers = Q - ((Q - 1) >> Layers);
        return map(f, [](uint32_t value) { return multiply(value, kInverseOfTwoToLayers); });
    }

    static constexpr size_t packedSize(unsigned bits) { return kDegree * bits / 8; }

    /// Appends `bits` bits of each coefficient, least significant first.
    template <class Buffer>
    static void pack(Buffer& out, const Polynomial& polynomial, unsigned bits) {
        uint64_t pending = 0;
        unsigned count = 0;
        for (const uint32_t value : polynomial) {
            pending |= uint64_t{value} << count;
            for (count += bits; count >= 8; count -= 8, pending >>= 8) out.push_back(static_cast<uint8_t>(pending));
        }
    }

    /// The reverse, which takes its bytes off the front of `in`. The values are not reduced.
    static Polynomial unpack(ByteView& in, unsigned bits) {
        const uint8_t* byte = take(in, packedSize(bits)).data();
        uint64_t pending = 0;
        unsigned count = 0;
        return generate([&](size_t) {
            for (; count < bits; count += 8) pending |= uint64_t{*byte++} << count;
            const auto value = static_cast<uint32_t>(pending & ((uint64_t{1} << bits) - 1));
            pending >>= bits;
            count -= bits;
            return value;
        });
    }

    /// The caller has checked that `in` is long enough.
    static ByteView take(ByteView& in, size_t count) {
        const ByteView front = in.first(count);
        in = in.subspan(count);
        return front;
    }
};

}  // namespace zel
