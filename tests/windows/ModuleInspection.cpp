/*
 * Checks a module from two sides: the image already mapped into this process, and the version
 * resource read back from the file by path. checkModuleImage drives it all, taking the machine
 * type, export names and imported DLL names from the PE headers, then handing the path to
 * checkVersionResource. That function loads the resource into one buffer, checks the fixed part
 * through the Windows API, and has parseVersionNode turn the same bytes into a tree for the string
 * and translation checks. Lists are joined into one string before comparing, so a failed check can
 * show what was found.
 */
#include "ModuleInspection.h"

#include <algorithm>
#include <map>
#include <vector>

namespace probe
{
namespace
{
// A module handle is the address the image is mapped at, so the relative addresses in its headers
// can be added to it directly. This needs a module loaded for execution, not one mapped as a plain
// data file.
const BYTE* imageBase (HMODULE module) { return reinterpret_cast<const BYTE*> (module); }

const IMAGE_NT_HEADERS64& ntHeaders (HMODULE module)
{
    // The DOS header sits at offset 0, and its e_lfanew field holds the offset of the NT headers.
    const auto& dos = *reinterpret_cast<const IMAGE_DOS_HEADER*> (imageBase (module));
    return *reinterpret_cast<const IMAGE_NT_HEADERS64*> (imageBase (module) + dos.e_lfanew);
}

std::vector<std::string> exportedNames (HMODULE module)
{
    // A zero address in the directory entry means the module has no export table.
    const auto& dir = ntHeaders (module).OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0)
        return {};

    const auto& exports = *reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*> (imageBase (module) + dir.VirtualAddress);
    // The name table is an array of 32-bit addresses relative to the image base, each leading to a
    // null-terminated name. Functions exported by ordinal alone have no entry in it.
    const auto* names = reinterpret_cast<const DWORD*> (imageBase (module) + exports.AddressOfNames);

    std::vector<std::string> result;
    for (DWORD i = 0; i < exports.NumberOfNames; ++i)
        result.emplace_back (reinterpret_cast<const char*> (imageBase (module) + names[i]));

    // The caller compares against one fixed string, so the order must not depend on the table.
    std::sort (result.begin(), result.end());
    return result;
}

std::vector<std::string> importedModules (HMODULE module)
{
    const auto& dir = ntHeaders (module).OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> result;
    if (dir.VirtualAddress == 0)
        return result;

    // The descriptor array carries no count; it ends at an entry filled with zeros, which a zero
    // Name detects. DLLs bound by delayed loading are listed in a different directory and do not
    // appear here.
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (imageBase (module) + dir.VirtualAddress);
         entry->Name != 0; ++entry)
        result.emplace_back (reinterpret_cast<const char*> (imageBase (module) + entry->Name));

    return result;
}

// Goes by file name alone: a DLL counts as a system one when a file of that name exists in the
// system directory.
bool isInSystemDirectory (const std::string& dllName)
{
    char systemDir[MAX_PATH] {};
    GetSystemDirectoryA (systemDir, MAX_PATH);
    const auto path = std::string (systemDir) + "\\" + dllName;
    return GetFileAttributesA (path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

//==============================================================================
/** One node of a VS_VERSIONINFO tree: a key, a value and child nodes, each
    aligned to 32 bits. */
struct VersionNode
{
    std::wstring key;
    std::wstring text;        // the value, when it is text
    std::vector<BYTE> binary; // the value, when it is binary
    std::vector<VersionNode> children;

    // Finds a direct child by exact, case-sensitive key and returns the first match, or null. The
    // pointer leads into children, so it is valid only while this node lives and that vector is
    // unchanged.
    const VersionNode* child (const std::wstring& name) const
    {
        for (auto& c : children)
            if (c.key == name)
                return &c;
        return nullptr;
    }
};

// Rounds up to the next multiple of 4: 30 becomes 32, and 32 stays 32.
size_t alignedTo4 (size_t offset) { return (offset + 3) & ~static_cast<size_t> (3); }

// Copying the bytes avoids a cast to a WORD pointer and so any demand on alignment. There is no
// bounds check; the caller must know that two bytes are readable at the offset.
WORD wordAt (const BYTE* data, size_t offset)
{
    WORD w;
    memcpy (&w, data + offset, sizeof (w));
    return w;
}

// Reads the node at start and, by recursion, its children, never going past limit. A node begins
// with three words (total length, value length, type), then a null-terminated UTF-16 key, padding,
// the value, padding and the children. For the key "Translation", the 11 characters fill offsets 6
// to 27, the terminator ends at 30, and the value starts at 32. At least six bytes must be
// readable at start.
VersionNode parseVersionNode (const BYTE* data, size_t start, size_t limit)
{
    VersionNode node;
    const size_t length = wordAt (data, start);
    const size_t valueLength = wordAt (data, start + 2);
    const bool isText = wordAt (data, start + 4) == 1;
    // A child receives its parent's end as limit, so a length that claims too much is cut to the
    // enclosing node.
    const size_t end = std::min (limit, start + length);

    size_t offset = start + 6;
    for (; offset + 1 < end && wordAt (data, offset) != 0; offset += 2)
        node.key += static_cast<wchar_t> (wordAt (data, offset));
    offset = alignedTo4 (offset + 2);

    // Value length counts 16-bit characters for text but bytes for binary data. The text "1.9.0"
    // with its terminator has length 6 and takes 12 bytes.
    const size_t valueBytes = isText ? valueLength * 2 : valueLength;
    // A value that does not fit is left empty. The offset still moves past it, beyond end, so the
    // child loop below does not run either.
    if (offset + valueBytes <= end)
    {
        if (isText)
            for (size_t i = 0; i < valueLength && wordAt (data, offset + 2 * i) != 0; ++i)
                node.text += static_cast<wchar_t> (wordAt (data, offset + 2 * i));
        else
            node.binary.assign (data + offset, data + offset + valueBytes);
    }
    offset = alignedTo4 (offset + valueBytes);

    // Six bytes are the three header words that the recursive call reads without checking.
    while (offset + 6 <= end)
    {
        const size_t childLength = wordAt (data, offset);
        // A zero length would leave the offset where it is and repeat this loop forever.
        if (childLength == 0)
            break;
        node.children.push_back (parseVersionNode (data, offset, end));
        offset = alignedTo4 (offset + childLength);
    }

    return node;
}

// Converts character by character, which keeps ASCII text intact; the expected keys and values are
// all ASCII.
std::string narrow (const std::wstring& text) { return std::string (text.begin(), text.end()); }

void checkVersionResource (Report& report, const std::wstring& modulePath)
{
    DWORD handle = 0;
    const auto size = GetFileVersionInfoSizeW (modulePath.c_str(), &handle);
    if (! report.check (size > 0, "version resource present"))
        return;

    std::vector<BYTE> data (size);
    if (! report.check (GetFileVersionInfoW (modulePath.c_str(), 0, size, data.data()) != 0,
                        "version resource readable"))
        return;

    // VerQueryValueW returns a pointer into data rather than a copy, so the buffer must outlive
    // every use of fixed.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (report.check (VerQueryValueW (data.data(), L"\\", reinterpret_cast<void**> (&fixed), &fixedSize) != 0
                          && fixedSize >= sizeof (VS_FIXEDFILEINFO),
                      "version resource: fixed part"))
    {
        report.equal (fixed->dwSignature, 0xFEEF04BDu, "fixed part: signature");
        // Each half packs two 16-bit numbers, the major one on top: 1.9 is 0x0001 and 0x0009, and
        // 1.10 would be 0x0001000A. A version change must also update the two version strings
        // expected further down.
        report.equal (fixed->dwFileVersionMS, 0x00010009u, "fixed part: file version 1.9 (high word)");
        report.equal (fixed->dwFileVersionLS, 0x00000000u, "fixed part: file version .0.0 (low word)");

        // clang-format off
        const struct { DWORD value; const char* name; } zeroFields[] = {
            { fixed->dwProductVersionMS, "product version (high)" },
            { fixed->dwProductVersionLS, "product version (low)" },
            { fixed->dwFileFlagsMask,    "flags mask" },
            { fixed->dwFileFlags,        "flags" },
            { fixed->dwFileOS,           "operating system" },
            { fixed->dwFileType,         "file type" },
            { fixed->dwFileSubtype,      "file subtype" },
            { fixed->dwFileDateMS,       "date (high)" },
            { fixed->dwFileDateLS,       "date (low)" },
        };
        // clang-format on
        for (auto& field : zeroFields)
            report.equal (field.value, 0u, std::string ("fixed part: ") + field.name + " is 0");
    }

    // The API answers only for names it is asked about. Walking the tree also reveals tables and
    // strings that should not be there.
    const auto root = parseVersionNode (data.data(), 0, data.size());
    report.equal (narrow (root.key), "VS_VERSION_INFO", "version resource: root key");

    const auto* stringInfo = root.child (L"StringFileInfo");
    if (report.check (stringInfo != nullptr, "version resource: StringFileInfo present"))
    {
        std::string tables;
        for (auto& table : stringInfo->children)
            tables += (tables.empty() ? "" : " ") + narrow (table.key);
        report.equal (tables, "040904E4", "string tables: exactly US English, code page 1252");

        if (const auto* table = stringInfo->child (L"040904E4"))
        {
            const std::map<std::string, std::string> expected {
                { "CompanyName", "TOLBARD AUDIO" }, { "FileDescription", "SORNAVE" }, { "FileVersion", "1.9.0" },
                { "InternalName", "SORNAVE.dll" },  { "ProductName", "SORNAVE" },     { "ProductVersion", "1.9.0" },
            };

            // Keyed by name, so the order in the resource does not matter; if a name occurs twice,
            // the later value is kept.
            std::map<std::string, std::string> actual;
            for (auto& entry : table->children)
                actual[narrow (entry.key)] = narrow (entry.text);

            // The placeholder tells an absent string apart from one that is present but empty.
            for (auto& [name, value] : expected)
                report.equal (actual.count (name) != 0 ? actual[name] : std::string ("<missing>"), value,
                              "string " + name);

            std::string extra;
            for (auto& [name, value] : actual)
                if (expected.count (name) == 0)
                    extra += (extra.empty() ? "" : ", ") + name;
            report.equal (extra, "", "no other strings");
        }
    }

    const auto* varInfo = root.child (L"VarFileInfo");
    const auto* translation = varInfo != nullptr ? varInfo->child (L"Translation") : nullptr;
    if (report.check (translation != nullptr, "version resource: translation entry present"))
    {
        // Two little-endian words, language first: 0x0409 is stored as 09 04, and 1252 (0x04E4) as
        // E4 04. The whole value is compared, so a second language pair would fail too.
        const std::vector<BYTE> expected { 0x09, 0x04, 0xE4, 0x04 }; // 0x0409, 1252
        report.check (translation->binary == expected, "translation: exactly US English, code page 1252");
    }
}
} // namespace

// The module must stay loaded during the call, because the header and table reads go straight to
// its mapped memory. A failed check does not stop the later ones.
void checkModuleImage (Report& report, HMODULE module, const std::wstring& modulePath)
{
    report.equal (ntHeaders (module).FileHeader.Machine, static_cast<WORD> (IMAGE_FILE_MACHINE_AMD64),
                  "64-bit x86 module");

    const auto exports = exportedNames (module);
    std::string exportList;
    for (auto& name : exports)
        exportList += (exportList.empty() ? "" : " ") + name;
    report.equal (exportList, "ExitDll GetPluginFactory InitDll", "exports exactly ExitDll, GetPluginFactory, InitDll");

    std::string foreign;
    for (auto& dll : importedModules (module))
        if (! isInSystemDirectory (dll))
            foreign += (foreign.empty() ? "" : ", ") + dll;
    report.equal (foreign, "", "imports only system DLLs");

    checkVersionResource (report, modulePath);
}
} // namespace probe
