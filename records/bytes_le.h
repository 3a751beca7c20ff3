// Typed little-endian field access for the stored forms of records, over the store's byte
// helpers, so that the bytes on disk never depend on the host's layout.
#pragma once

#include "store/bytes.h"

#include <bit>
#include <cstdint>

namespace recbytes {

namespace sb = gartling::store;

inline std::uint16_t GetU16(const std::uint8_t* p) {
    return sb::get16(p);
}
inline std::int16_t GetI16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(sb::get16(p));
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
    return sb::get32(p);
}
inline std::int32_t GetI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(sb::get32(p));
}
inline float GetF32(const std::uint8_t* p) {
    return std::bit_cast<float>(sb::get32(p));
}

inline void PutU16(std::uint8_t* p, std::uint16_t v) {
    sb::put16(p, v);
}
inline void PutI16(std::uint8_t* p, std::int16_t v) {
    sb::put16(p, static_cast<std::uint16_t>(v));
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
    sb::put32(p, v);
}
inline void PutI32(std::uint8_t* p, std::int32_t v) {
    sb::put32(p, static_cast<std::uint32_t>(v));
}
inline void PutF32(std::uint8_t* p, float v) {
    sb::put32(p, std::bit_cast<std::uint32_t>(v));
}

} // namespace recbytes
