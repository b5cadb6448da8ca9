// A file the runner alone may open on Windows: made so from its creation,
// through a security descriptor of its own, and proven so by what the file
// itself reads back; and, for a file that is not, whether it grants anyone
// more than the earlier file did.
#pragma once

#include <windows.h>

// Attributes that create a file whose DACL grants the user of this
// process's token full access and no one else anything, protected from
// what the folder would have it inherit; null where the token cannot be
// read.
SECURITY_ATTRIBUTES* private_attributes();

// The user of this process's token; null where it cannot be read.
PSID token_user();

// Whether the descriptor's DACL is me's alone: protected from
// inheritance, and allowing no one but me. A descriptor without a DACL
// grants everyone everything: it is not.
bool private_dacl(PSECURITY_DESCRIPTOR sd, PSID me);

// Whether made's DACL allows no one other than me and the system itself
// anything that earlier's did not allow them (or everyone). Where earlier
// denies anyone anything, the entries are not weighed: only a made that
// allows no one else passes.
bool grants_no_more(PSECURITY_DESCRIPTOR earlier, PSECURITY_DESCRIPTOR made, PSID me);

// Whether the file open at handle (with READ_CONTROL) is the runner's
// alone, as its DACL reads back.
bool is_private(HANDLE handle);
