// Terminal input is outside input: whatever bytes arrive, the decoder must take at least one byte
// per event once the ESC delay has passed, stay inside the buffer, and give only valid events.
#include "ui/console_tty.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t pos = 0;
    while (pos < size) {
        // The first byte of the input decides whether the rest arrives split or at once.
        bool final = (data[0] & 1) != 0 || pos + 1 >= size;
        TtyEvent e = tty_decode(data + pos, size - pos, final);
        if (e.kind == TTY_NEED_MORE) {
            if (final) abort(); // with final set the decoder must decide
            e = tty_decode(data + pos, size - pos, true);
            if (e.kind == TTY_NEED_MORE) abort();
        }
        if (e.used <= 0 || static_cast<size_t>(e.used) > size - pos) abort();
        if (e.kind == TTY_KEY && (e.key < 1 || e.key > 0x10FF)) abort();
        if (e.kind == TTY_MOUSE && (e.row < 0 || e.col < 0)) abort();
        pos += static_cast<size_t>(e.used);
    }
    return 0;
}
