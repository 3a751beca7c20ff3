// The in-memory console: a screen copy, a scripted queue of keys, mouse events and clock steps,
// and dumps of the screen for tests.
//
// Timing: headless_advance on an empty queue moves the clock at once; on a non-empty queue it
// queues a clock step, the time that passes after the input queued before it. A read without
// waiting finds nothing while a step is at the head; waiting (the wait category, MOU_READ with
// wait, KB_READ with wait) lets the step's time pass. Waiting on an empty queue moves the clock
// by the wait time and returns, so a modal loop over a used-up script cannot hang: KB_READ with
// wait then advances the clock by one second and gives -1.
#pragma once

#include <cstdint>
#include <string>

// Makes the desktop use the in-memory console (before DESK_OPEN). Clears screen, queue and
// counters; the clock starts at 08:00:00.
void headless_install(int lines = 25, bool colour = true, int mouse_buttons = 3);
void headless_key(int keycode);       // queue one key code (as KB_READ must return it)
void headless_keys(const char* text); // queue each character (UTF-8 text -> CP850 codes)
// Queue a mouse event at the current clock; buttons bit 0 left, bit 1 right, bit 2 middle.
void headless_mouse(int row, int col, int buttons);
void headless_advance(int ms);            // move the scripted clock
long headless_now();                      // the scripted clock in ms of the day
std::string headless_text();              // screen as UTF-8, rows joined by '\n', row ends trimmed
std::string headless_attrs();             // two hex digits per cell, rows joined by '\n'
uint16_t headless_cell(int row, int col); // what the console shows (after the last flush)
int headless_cursor_row();
int headless_cursor_col();
int headless_cursor_shape();   // 1 normal, 2 hidden, 3 block
long headless_bytes_flushed(); // cells written to the console so far
int headless_pending();        // queued keys + mouse events not yet read

// Further helpers for tests.
std::string headless_row(int row); // one screen row as UTF-8, trimmed
int headless_pointer_visible();    // last pointer state the desktop gave
int headless_pointer_row();
int headless_pointer_col();
uint32_t headless_pointer_mask();
int headless_shows(); // number of flushes that reached the console
int headless_bells(); // bells sounded since headless_install
