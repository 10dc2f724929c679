#pragma once
// The identity of an installation: a random name of its data root, kept in a file beside its
// settings file. A mark that says who holds something on a shared drive (a shared data set taken
// out) names the installation by it as well as the operator: one operator signs on at several
// computers, and a working folder copied from another computer carries that computer's marks.
// A new data root (a new computer, also one whose data folder was copied from an old one) makes
// an identity of its own on first use.
#include <string>

namespace installation {

// The file, beside the settings file; read by every user of the installation.
inline constexpr const char* IdentityFile = "installation.id";

// The identity kept in folder, made there when there is none yet; two processes that make it
// at once get the same one. Empty when folder is empty or does not exist, or when the file can
// be neither read nor made (a file that is no identity is left as it is).
std::string IdentityIn(const std::string& folder);

// The identity of the running installation (the folder of SystemDef.SettingsFile); empty when no
// settings file is set.
std::string Identity();

}  // namespace installation
