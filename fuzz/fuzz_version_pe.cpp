// Arbitrary bytes as a Windows executable: its version resource and its icons.
#include <cstddef>
#include <cstdint>

#include "FuzzVersion.h"
#include "platform/version/IconResource.h"
#include "platform/version/PeResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::span<const uint8_t> file(data, size);
  QueryEverything(FindVersionResource(file));
  (void)pe::FindResource(file, pe::RT_ICON, std::nullopt, 1);
  for (unsigned index : {0u, 1u})
    (void)ReadFileIcon(file, index);
  return 0;
}
