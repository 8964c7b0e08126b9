#pragma once
// The version information of an executable, read the way Windows' version functions read it, in
// their 8-bit (A) forms: texts come out in the system's 8-bit encoding, UTF-8 here.
//
// The block that GetFileVersionInfoA fills is the resource itself (the VS_VERSIONINFO node, as it
// is in the file), padded to four bytes, followed by a text area twice the resource's length plus
// four bytes. VerQueryValueA converts a UTF-16 text value into that area, at twice the value's
// offset in the resource, and returns a pointer there: every text has room of its own (a value of
// n units needs at most 3n + 1 bytes and owns 4n), so pointers stay valid for the block's life and
// a second query of the same key rewrites the same bytes with the same text.

#include <cstdint>
#include <span>

// The version resource of a file's bytes: RT_VERSION of a PE file, or the named version section of
// an ELF file; empty when there is none.
std::span<const uint8_t> FindVersionResource(std::span<const uint8_t> file);

// Size of the block that holds `resource` and its text area; 0 when there is no resource. A
// resource that is not a whole VS_VERSION_INFO node still gets a (small) block, as on Windows,
// where it is the root query that fails.
uint32_t VersionBlockSize(std::span<const uint8_t> resource);

// Lays `resource` out as a block in `block`; false when there is none or `block` is too small.
bool MakeVersionBlock(std::span<const uint8_t> resource, std::span<uint8_t> block);

// Size in bytes of the file's version information block, or 0 when the file has no version
// resource. The handle
// is set to 0 (it means nothing here, as on Windows).
uint32_t GetFileVersionInfoSizeA(const char* FileName, uint32_t* Handle);

// Fills Data with the file's version information block; false when the file has none or Len is
// less than GetFileVersionInfoSizeA gives.
bool GetFileVersionInfoA(const char* FileName, uint32_t Handle, uint32_t Len, void* Data);

// Finds SubBlock in a block filled by GetFileVersionInfoA: "\" gives the fixed part
// (VS_FIXEDFILEINFO), "\VarFileInfo\Translation" the translation table (Len in bytes),
// "\StringFileInfo\<lang><codepage>\<key>" a zero-terminated 8-bit text (Len in bytes, its
// terminating zero included; 0 when the resource gives the value no length). False when the block
// is invalid or has no such entry.
bool VerQueryValueA(void* Block, const char* SubBlock, void** Buffer, uint32_t* Len);
