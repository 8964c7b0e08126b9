// Arbitrary bytes as a version resource (VS_VERSIONINFO), and as an icon file.
#include <cstddef>
#include <cstdint>

#include "FuzzVersion.h"
#include "platform/version/IconResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::span<const uint8_t> bytes(data, size);
  QueryEverything(bytes);
  (void)ReadIcoFile(bytes);
  return 0;
}
