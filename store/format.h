// Bytes of the store's files: the 128-byte file header, record and resource headers, marks,
// mode bits and the capacity rule of index nodes.
#pragma once

#include <array>
#include <cstdint>

namespace gartling::store {

constexpr uint32_t kPageSize = 512;
constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kHeaderFlagOffset = 56; // the update flag's byte in an encoded header
constexpr uint32_t kNodeHeaderSize = 18;
constexpr uint16_t kSuperNodeSize = 494; // 512 - record header
constexpr uint16_t kPlainNodeSize = 512;
constexpr uint32_t kSuperRecordHeader = 18;
constexpr uint32_t kPlainRecordHeader = 10;
constexpr uint32_t kResourceHeader = 22;
constexpr uint32_t kMemberNameLength = 128;
constexpr int16_t kHeaderVersion = 129;
constexpr uint32_t kMaxLevels = 32; // deeper trees are damaged ones
constexpr uint16_t kMaxKeyLength = 255;

enum Mark : uint16_t {
    kMarkActive = 0xFAFA,
    kMarkFree = 0xFDFD,
    kMarkMemberFree = 0xFCFC,
    kMarkResource = 0xFEFE,
    kMarkSpaceNode = 0xFBBF,
};

enum ModeBits : uint16_t {
    kModeShared = 0x0001,
    kModePermanent = 0x0002,
    kModeVariable = 0x0004,
    kModeReadOnly = 0x0008,
    kModePreImage = 0x0010,
    kModeLogged = 0x0020,
    kModeWriteThrough = 0x0040,
    kModeSuperHost = 0x0200,
    kModeNoDefinition = 0x0800,
    kModeIgnoreFlag = 0x4000,
};

enum FileType : uint16_t { kTypeFixed = 0, kTypeIndex = 1, kTypeVariable = 2 };
enum SuperKind : uint16_t { kNotSuper = 0, kSuperHost = 1, kSuperMember = 2, kSuperDirectory = 6 };
enum KeyType : uint8_t { kKeyLead = 0x04, kKeyPad = 0x08 };
enum UpdateFlag : uint8_t {
    kFlagClean = 0,
    kFlagUpdated = 0xFF,
    kFlagCompacted = 'c',
    kFlagForced = 'R'
};

struct FileHeader {
    uint32_t phys_end = 0;
    uint32_t free_nodes = 0;
    uint32_t logical_end = 0;
    uint32_t resources = 0;
    uint32_t member_chain = 0; // host: member count
    uint32_t serial = 0;
    uint32_t entries = 0;
    uint32_t root = 0;
    uint32_t file_id = 0;
    uint32_t server_id = 0;
    int16_t version = kHeaderVersion;
    uint16_t node_size = 0;
    uint16_t record_length = 0;
    uint16_t extension = 0;
    uint16_t mode = 0;
    uint16_t perm_mode = 0;
    uint16_t leaf_capacity = 0;
    uint16_t interior_capacity = 0;
    uint8_t update_flag = 0;
    uint8_t key_type = 0;
    uint8_t duplicates = 0;
    uint8_t delete_kind = 0;
    uint8_t pad_byte = 0;
    uint8_t flavour = 2;
    uint8_t alignment = 1;
    uint8_t pointer_size = 4;
    uint16_t file_type = 0;
    uint16_t key_length = 0;
    uint16_t extra_members = 0;
    uint16_t member_in_index = 0;
    uint32_t leftmost = 0;
    uint32_t super_member = 0;
    uint32_t header_pos = 0;
    uint32_t directory = 0;
    uint32_t time_id = 0;
    uint16_t super_kind = 0;
    uint16_t mark_capacity = 0;
    uint16_t name_length = 255;
    uint16_t ext_mode = 0;
    uint32_t def_flags = 0;
    uint32_t txn_high = 0;
    uint32_t sequence = 0;
    uint32_t update_time = 0;
    std::array<uint8_t, 12> reserved{};
};

void encode_header(const FileHeader& h, uint8_t* out); // 128 bytes
FileHeader decode_header(const uint8_t* in);

// The mode bits kept with a file: mode & 0x86F4, plus 0x30 for transaction-logged files.
uint16_t permanent_mode(uint16_t mode);

struct Capacities {
    uint16_t leaf = 0, interior = 0, marks = 0;
};
// Leaf, interior and mark capacity of an index; 0 or kErrIndexTooSmall.
int index_capacities(uint16_t node_size, uint16_t key_length, uint8_t key_type, bool duplicates,
                     bool logged, Capacities* out);

// Record header (18 bytes in a superfile, 10 in a stand-alone file: the first three fields).
struct RecordHeader {
    uint16_t mark = 0;
    uint32_t total = 0;
    uint32_t used = 0;
    uint32_t member = 0;
    uint32_t link = 0;
};
void encode_record_header(const RecordHeader& r, uint8_t* out, uint32_t size);
RecordHeader decode_record_header(const uint8_t* in, uint32_t size);

} // namespace gartling::store
