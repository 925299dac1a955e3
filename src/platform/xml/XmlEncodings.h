#pragma once
#if defined(_WIN32)
// libxml2 on Windows is built without iconv, so by itself it reads only UTF-8, UTF-16 and
// the ISO-8859 family. These handlers, made from the system's code-page tables, let it read
// documents declared in the other single-byte code pages as well: windows-1250 and its
// siblings, KOI8 and the DOS code pages.
namespace eolvestra::xml {

// Registers the handlers with libxml2; call once, before the first parse.
void RegisterCodePageEncodings();

}  // namespace eolvestra::xml
#endif
