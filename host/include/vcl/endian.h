// Little-endian loads and stores of integers and floating-point values in byte buffers: the
// byte order of every stored format here. On little-endian hosts each is one plain load or store.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vcl {

namespace detail {

// The unsigned integer of N bytes.
template <size_t N>
using TUnsignedOfSize = std::conditional_t<
    N == 1, uint8_t,
    std::conditional_t<N == 2, uint16_t, std::conditional_t<N == 4, uint32_t, uint64_t>>>;

// Integers (bool aside) and floating-point types of 1, 2, 4 or 8 bytes.
template <class T>
constexpr bool kHasLittleEndianForm = std::is_arithmetic_v<T> && !std::is_same_v<T, bool> &&
                                      sizeof(T) <= 8 && std::has_single_bit(sizeof(T));

template <class T>
concept TLittleEndianValue = kHasLittleEndianForm<T>;

// u with its bytes in little-endian order (the same value on little-endian hosts).
template <std::unsigned_integral U>
constexpr U ToLittleEndian(U u) noexcept {
  if constexpr (std::endian::native == std::endian::little || sizeof(U) == 1) {
    return u;
  } else {
    U r = 0;
    for (size_t i = 0; i < sizeof(U); ++i) r = static_cast<U>(r << 8 | ((u >> (8 * i)) & 0xFF));
    return r;
  }
}

}  // namespace detail

// The value of type T stored little-endian in the sizeof(T) bytes at p.
template <detail::TLittleEndianValue T>
T LoadLE(const void* p) noexcept {
  detail::TUnsignedOfSize<sizeof(T)> u;
  std::memcpy(&u, p, sizeof u);
  return std::bit_cast<T>(detail::ToLittleEndian(u));
}

// The same, also in constant expressions.
template <detail::TLittleEndianValue T>
constexpr T LoadLE(const uint8_t* p) noexcept {
  using U = detail::TUnsignedOfSize<sizeof(T)>;
  if (!std::is_constant_evaluated()) return LoadLE<T>(static_cast<const void*>(p));
  U u = 0;
  for (size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | U{p[i]} << (8 * i));
  return std::bit_cast<T>(u);
}

// Stores v little-endian in the sizeof(T) bytes at p.
template <detail::TLittleEndianValue T>
void StoreLE(void* p, T v) noexcept {
  const auto u = detail::ToLittleEndian(std::bit_cast<detail::TUnsignedOfSize<sizeof(T)>>(v));
  std::memcpy(p, &u, sizeof u);
}

// The same, also in constant expressions.
template <detail::TLittleEndianValue T>
constexpr void StoreLE(uint8_t* p, T v) noexcept {
  if (!std::is_constant_evaluated()) return StoreLE<T>(static_cast<void*>(p), v);
  const auto u = std::bit_cast<detail::TUnsignedOfSize<sizeof(T)>>(v);
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Appends v little-endian to a container of bytes (std::string, std::vector<uint8_t>, ...).
template <class Bytes, detail::TLittleEndianValue T>
void AppendLE(Bytes& out, T v) {
  using Byte = typename Bytes::value_type;
  static_assert(sizeof(Byte) == 1);
  // Grown first and stored in place: GCC's bounds warning misreads a ranged insert of a small
  // array at -O3.
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  StoreLE<T>(static_cast<void*>(out.data() + at), v);
}

}  // namespace vcl
