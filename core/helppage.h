#pragma once
// Opens a page of the product family's manual (HTML pages in the help folder) in the user's web
// browser. The top pages lie in SystemDef.HelpDir + "/zaimu", every other page in its
// "olm.files" sub-folder; page names are compared exactly (letter case counts).
#include <functional>
#include <string>

// What opens an address: 0 when the browser was asked to show it, any other value when that
// failed. The default hands the file's URL to the desktop (QDesktopServices); tests install one
// that records it. An empty function restores the default; resetProcessState() does too.
using HelpPageOpener = std::function<int(const std::string& path)>;
void SetHelpPageOpener(HelpPageOpener opener);

// The file of a page: help folder + "/zaimu/" + page for "olm.html", "ecbolm.html",
// "tmrolm.html" and "csbolm.html", else help folder + "/zaimu/olm.files/" + page.
std::string HelpPagePath(const std::string& pageName);

// 0 and nothing opened for an empty page name; otherwise the opener's result for the page's path.
int OpenHelpPage(const std::string& pageName);
