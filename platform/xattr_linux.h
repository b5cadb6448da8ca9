// Linux's extended attributes, the ACL among them, carried from the
// earlier file to the one that replaces it.
#pragma once

// Copies every extended attribute of the file open at from to the one at
// to. What cannot be kept is said under name; the replacement goes ahead.
void keep_attributes(const char* name, int from, int to);

// The mode that a file created with mode create in folder gets where the
// folder has a default ACL, which the umask then does not narrow; false
// where it has none.
bool mode_from_default_acl(int folder, unsigned create, unsigned& mode);
