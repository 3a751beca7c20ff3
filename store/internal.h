// Inside of the store: open files, B-tree views, and the functions the layers share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/cache.h"
#include "store/format.h"
#include "store/store.h"

namespace gartling::store {

struct PhysFile;

enum class FileKind { Host, Directory, Data, Index, Plain };

struct StoreFile {
    int number = 0;
    std::string name; // as given (host path, or host!member)
    FileKind kind = FileKind::Plain;
    std::shared_ptr<PhysFile> phys;
    FileHeader h;
    uint32_t hpos = 0;     // position of the header in the physical file
    bool in_super = false; // record headers of 18 bytes (host and members)
    int host = 0;          // file number of the host (members)
    bool changed = false;  // changed since open: the header carries the update flag
    bool header_dirty = false;
    uint64_t version = 0; // counts changes of the index, so cursors know when to search again

    // data files
    std::vector<int> indexes;  // file numbers of the indexes, in definition order
    uint16_t fixed_length = 0; // bytes handed to callers as the fixed part (the definition's)
    bool has_current = false;
    uint32_t current = 0; // position of the current record; 0 when it was deleted
    std::vector<std::vector<uint8_t>> current_keys; // per index; empty when unknown
    // index files
    IndexDef idef;
    int data = 0; // file number of the data file
    uint16_t min_record = 0;
    // cursor: the leaf last read along this index and the entry inside it
    uint32_t cursor_leaf = 0;
    int cursor_entry = -1;
    uint64_t cursor_version = ~0ull;
    uint32_t cursor_record = 0; // record the cursor stands on
    // The leaf the last insertion into this header's tree went into: ascending keys (serial
    // numbers, released space in file order) go there again without a descent. Only a hint,
    // used while that leaf is decoded and unchanged in the node table; its own keys decide.
    uint32_t insert_leaf = 0;
    // Buffers the record operations reuse instead of allocating on every call; they carry
    // nothing from one call to the next.
    std::vector<uint8_t> scratch_record, scratch_key, scratch_found;
    std::vector<std::vector<uint8_t>> scratch_keys;
};

struct Node {
    uint32_t pos = 0;
    uint32_t right = 0, left = 0;
    bool leaf = true;
    uint8_t member = 0;
    int n = 0;
    std::vector<uint8_t> keys;  // n * key_len, full keys (duplicate suffix included)
    std::vector<uint32_t> ptrs; // child, or record position in a leaf
    std::vector<uint8_t> high;  // leaf: key_len bytes
    const uint8_t* key(int i, uint16_t kl) const { return keys.data() + size_t(i) * kl; }
};

// What the decoding of a node depends on, besides its bytes.
struct NodeShape {
    uint32_t owner = 0, rec_used = 0;
    uint16_t node_size = 0, key_len = 0, leaf_cap = 0, interior_cap = 0, rec_mark = 0;
    uint8_t key_type = 0, dup = 0, pad = 0, member_byte = 0, rh = 0, aligned = 0;
    bool operator==(const NodeShape&) const = default;
};

// Nodes of one physical file kept decoded, one slot per 512-byte block of the file (modulo
// the table size). A slot is good while the cache's epoch and the stamps of the pages its
// bytes lie in are the ones seen when it was filled. The table holds only pointers; a slot is
// made when its block is first used, so that a large file costs memory and time as its nodes
// are read, not at the first lookup, and a slot (with a view of its node) stays where it is
// when the table grows.
//
// The slots count against the share of the file's memory budget the table has (store/cache.h):
// once it is spent no slot is made, and a node whose place holds another goes into the passing
// slot, good until the next node read, unless a leaf's slot can be moved to its place. An
// interior node keeps its place against a leaf: every search passes the few interior nodes,
// while leaves are many and each is decoded again from its frame at little cost.
struct NodeSlot {
    uint32_t pos = 0; // 0: empty
    uint64_t epoch = 0, stamp_first = 0, stamp_last = 0;
    NodeShape shape;
    bool editing = false;     // changed in memory and not yet written: not good for reading
    bool canonical = false;   // the file holds this node's own encoding, zeros behind the entries
    uint16_t encoded_end = 0; // where its entries end in that encoding
    size_t held = 0;          // bytes counted for it in NodeTable::bytes
    Node node;
};
struct NodeTable {
    std::vector<std::unique_ptr<NodeSlot>> slots; // a power of two in size; null: not used yet
    size_t used = 0;                              // slots made
    size_t bytes = 0; // memory of the slots (the passing one too): headers and decoded entries
    std::unique_ptr<NodeSlot> passing;
    size_t hand = 0; // where the search for a leaf's slot to give an interior node goes on
    // Room every slot is given: what the largest node of entries of one size seen so far needs
    // (store/btree.cpp most_entries), so that slots keep their memory whichever tree they serve.
    size_t room_keys = 0, room_ptrs = 0, room_high = 0;
    // Slots whose fill took the table past its share: their memory goes at the next node read,
    // when the views of them have ended.
    std::vector<NodeSlot*> release;
};
void node_table_clear(NodeTable& table);
// The bytes the node table of a file with this cache may hold: the budget's share, less for a
// cache given fewer frames than the budget's. The slots filled since the last node read may pass
// it until the next.
size_t node_table_share(const PageCache& c);

struct PhysFile {
    PageCache cache;
    std::string path;
    int refs = 0;
    NodeTable nodes;
};

// A B-tree as seen through the header that carries its root: an index file's own tree, or the
// space index of a variable-length file.
struct Tree {
    Store* s = nullptr;
    StoreFile* f = nullptr; // holds root, entries, leftmost, free-node stack
    uint16_t node_size = 0;
    uint16_t key_len = 0;
    uint8_t key_type = 0;
    bool dup = false;
    uint8_t pad = 0;
    Capacities cap;
    uint8_t member_byte = 0;
    bool reuse_released = true; // false for delete kind 1 (the member directory)
    // node records
    uint32_t rh = 0; // record header size in front of a node
    uint16_t rec_mark = 0;
    uint32_t rec_used = 0;
    uint32_t rec_link = 0;
    uint32_t owner = 0;             // member number in the record header
    bool aligned = false;           // page-aligned records of one page
    StoreFile* end_owner = nullptr; // header with the logical end (space_owner of f)
    NodeShape shape;
};

Tree index_tree(Store& s, StoreFile& f);
Tree space_tree(Store& s, StoreFile& f);

enum FindHow { kFindEqual, kFindAtOrAfter, kFindAfter, kFindFirst, kFindLast, kFindBefore };

// Decodes the node at pos from its bytes.
int node_read(Tree& t, uint32_t pos, Node& out);
// The node at pos, decoded once and kept in the physical file's node table. The node stays
// valid until the next node_view, node_write or write to that file.
int node_view(Tree& t, uint32_t pos, const Node** out);
int node_write(Tree& t, const Node& node);
int tree_insert(Tree& t, const uint8_t* key, uint32_t position);
// leaf_hint: a leaf known to hold the key (0: none); the tree is searched when it does not.
int tree_delete(Tree& t, const uint8_t* key, uint32_t leaf_hint = 0);
// 0 with the key and position found, kErrNoRecord when there is none, or an error.
int tree_find(Tree& t, int how, const uint8_t* key, std::vector<uint8_t>* found, uint32_t* position,
              uint32_t* leaf = nullptr, int* entry = nullptr);
// Step from a known leaf entry to the next (dir > 0) or previous entry.
int tree_step(Tree& t, uint32_t leaf, int entry, int dir, std::vector<uint8_t>* found,
              uint32_t* position, uint32_t* out_leaf, int* out_entry);
// Bytes an encoded range of entries takes (entries [from, to) of a decoded node).
size_t node_range_bytes(const Tree& t, const Node& n, int from, int to);
// Encoded size of entry i behind the entry before it (the node's first: behind none).
size_t node_entry_bytes(const Tree& t, const Node& n, int i);

// Files and headers
// The open checks on a header, in their order (the structure checker applies them too, so
// that nothing it passes fails to open). 0 or the open's error.
int check_header(const FileHeader& h, bool member, bool as_variable, uint16_t mode);
StoreFile* file_of(Store& s, int number);
StoreFile* space_owner(Store& s, StoreFile& f); // the file whose header holds the ends
int write_header(Store& s, StoreFile& f);
// End of every changing operation: changed headers go into the cache (the pages reach the
// file when flushed, evicted, committed or closed).
int finish_operation(Store& s);
int mark_changed(Store& s, StoreFile& f);
int fail(Store& s, int file, int code);
void structure_error(Store& s, const StoreFile& f, const std::string& message, int code);
int io_error(int negative_errno, bool write);

// Raw access to the physical file through its cache.
int raw_read(StoreFile& f, uint32_t pos, void* buf, size_t n);
int raw_write(StoreFile& f, uint32_t pos, const void* buf, size_t n);

// Space
uint32_t record_header_size(const StoreFile& f);
// Where a file's physical end moves when its logical end must reach new_logical (past
// phys_end): one extension beyond a large request, else the next extension step.
uint64_t grown_phys_end(const FileHeader& h, uint64_t logical_end, uint64_t phys_end,
                        uint64_t new_logical);
// Takes `need` bytes from the end of the file (the superfile for members), page aligned with a
// filler record in front when `align`; counts nothing. *pos is the position of the space.
int take_end(Store& s, StoreFile& f, uint32_t need, bool align, uint32_t* pos);
// Takes space for a record or resource of a data file: reuse from the space index or the end,
// chain for members, count the serial. Writes the record header (used length `used`).
int take_record_space(Store& s, StoreFile& f, uint32_t need, uint32_t used, uint32_t* pos,
                      uint32_t* serial);
int release_record_space(Store& s, StoreFile& f, uint32_t pos);
// Enters the free block at pos (already marked free) into the file's space index.
int enter_free_space(Store& s, StoreFile& f, uint32_t pos);
// The lengths of a record header at pos are possible in a file whose bytes end before `end`
// (rh: the file's record header size). read_record_header refuses a header that fails this.
bool record_lengths_possible(const RecordHeader& h, uint32_t pos, uint32_t rh, uint64_t end);
int read_record_header(Store& s, StoreFile& f, uint32_t pos, RecordHeader* out);
// The active record of f at pos, whole, into *out; bad_mark when pos holds no active record of
// f. Then whether the key of index ix built from it is `key` (what an index entry says of it).
int read_record(Store& s, StoreFile& f, uint32_t pos, std::vector<uint8_t>* out,
                int bad_mark = kErrRecordMark);
bool indexed_key_matches(const StoreFile& ix, const uint8_t* rec, size_t len, uint32_t pos,
                         const uint8_t* key);
int write_record_header(StoreFile& f, uint32_t pos, const RecordHeader& r);

// Resources
int resource_chain(Store& s, StoreFile& f, std::vector<uint32_t>* positions,
                   std::vector<std::pair<uint32_t, uint32_t>>* type_numbers);
int create_resource_head(Store& s, StoreFile& f);
int add_resource_data(Store& s, StoreFile& f, const uint8_t* data, size_t length, uint32_t* number);
void build_definition_resource(const FileSetDef& def, const std::string& data_ext,
                               const std::string& index_ext, uint32_t now,
                               std::vector<uint8_t>* out);

// Keys
int make_key(const StoreFile& index, const uint8_t* record, size_t length, uint32_t position,
             uint8_t* out);
void target_to_key(const StoreFile& index, uint8_t* target);

} // namespace gartling::store
