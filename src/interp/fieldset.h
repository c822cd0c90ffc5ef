// --set=SPEC: a write a technician can type. A register is named by the
// place the description file gives it (the index as its index line writes
// it, inside a capability block ID+index: 10+08), a bit field by its name
// (the BIT line's comment) and a value by its digits or by one of its
// meanings. The result is an ordinary set command for the index lines it
// names, so that journal, undo, --verify and every CPU or PCI function get
// it as any write.
#pragma once

#include <string>

#include "interp/checker.h"
#include "state/types.h"

// False with the reason (a text for Msg::SetRefused) when the file has no
// such register, field or meaning, or names the field in several registers.
bool resolve_field_set(const std::string& spec, const DescriptionScan& scan, FieldSet& out, std::string& why);
