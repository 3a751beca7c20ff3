// Fill and read-back of dialog fields from the field tables (records/fields.h): one way for
// every editor to show a record or a measure's detail block in its controls and to take the
// user's input back.
//
// What a field shows it in follows from the description: a radio group for a field with a code
// use (the code table's radio buttons), a check box for a control id 5000-5999, a prompter for
// any other control. Fields without either are not shown.
//
// Rules kept for every field:
//  - Tabbing through a field never changes the stored value: a number field whose text the user
//    did not edit reads back as the number it was shown with.
//  - A stored number whose text is too wide for its mask shows as the nearest number the mask
//    can show when that number is stored the same (a float such as 1000000 for 999999.99);
//    otherwise the field stays empty, and while it is still empty reading back keeps the stored
//    number instead of giving 0.
//  - A stored text longer than its field (records from other sources carry longer ones) shows its
//    beginning and stays whole while the user leaves that beginning as it is.
//  - Read-only fields (kFieldReadOnly) are shown but never read back; a radio group with no
//    button on keeps the stored code.
#pragma once

#include "records/fields.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct FormState {
    struct Cut {
        int control;
        std::string whole, shown;
    };
    struct Shown {
        int control;
        double text_value; // the number of the text the field was set to
    };
    std::vector<int> unshown; // prompters whose stored number the field could not show
    std::vector<Shown> numbers;
    std::vector<Cut> cuts;    // prompters that show only the beginning of their text
};

void FormShowField(FormState& state, int idx, const FieldDesc& f, const FieldValue& v);
// The field's value as the user left it; `old` is the value it was shown with.
FieldValue FormReadField(const FormState& state, int idx, const FieldDesc& f,
                         const FieldValue& old);
// Whether the description puts the field into a dialog.
bool FormShows(const FieldDesc& f);

// Every shown field of a record; `remark` is the master-data remark of the kinds that have one.
template <class R>
void FormShow(FormState& state, int idx, const R& r, const std::string& remark = std::string()) {
    for (const Field<R>& f : FieldsOf<R>())
        if (FormShows(f.desc)) FormShowField(state, idx, f.desc, FieldGet(f, r, remark));
}

template <class R> void FormRead(const FormState& state, int idx, R& r) {
    for (const Field<R>& f : FieldsOf<R>())
        if (FormShows(f.desc) && !(f.desc.flags & kFieldReadOnly))
            FieldSet(f, r, FormReadField(state, idx, f.desc, FieldGet(f, r)));
}

// The control of the first shown number outside its bounds; 0 when all lie within them.
template <class R> int FormOutOfBounds(const R& r) {
    for (const Field<R>& f : FieldsOf<R>())
        if (FormShows(f.desc) && FieldIsNumber(f.desc) &&
            !FieldInBounds(f.desc, FieldGet(f, r).number))
            return f.desc.control;
    return 0;
}

// The same over a measure's detail area and its block's fields.
void FormShowBlock(FormState& state, int idx, std::span<const FieldDesc> fields,
                   std::span<const std::uint8_t> detail);
void FormReadBlock(const FormState& state, int idx, std::span<const FieldDesc> fields,
                   std::span<std::uint8_t> detail);
int FormBlockOutOfBounds(std::span<const FieldDesc> fields, std::span<const std::uint8_t> detail);
