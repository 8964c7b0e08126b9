# The program's own version resource and icon file, written at build time by a small host tool.
# The tool has a main of its own, so it stays out of the platform library.
get_target_property(_platform_srcs stillcut_platform SOURCES)
list(FILTER _platform_srcs EXCLUDE REGEX "/platform/version/tools/")
set_property(TARGET stillcut_platform PROPERTY SOURCES ${_platform_srcs})

add_executable(make_version_resource ${CMAKE_CURRENT_LIST_DIR}/tools/make_version_resource.cpp)
target_compile_options(make_version_resource PRIVATE -Wall -Wextra)

set(_gen ${CMAKE_BINARY_DIR}/generated)
set(_icons
  ${CMAKE_SOURCE_DIR}/resources/icons/stillcut-32.png
  ${CMAKE_SOURCE_DIR}/resources/icons/stillcut-48.png
  ${CMAKE_SOURCE_DIR}/resources/icons/stillcut-64.png)
set(_icon_args)
foreach(_icon ${_icons})
  list(APPEND _icon_args --icon ${_icon})
endforeach()
add_custom_command(
  OUTPUT ${_gen}/stillcut.version.bin ${_gen}/stillcut.icon.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}
  COMMAND make_version_resource
    --version-out ${_gen}/stillcut.version.bin
    --icon-out ${_gen}/stillcut.icon.ico
    --language 0x040C --codepage 1252
    ${_icon_args}
    "CompanyName=Stillcut"
    "FileDescription=Copie d'images"
    "FileVersion=${PROJECT_VERSION}.0"
    "InternalName=stillcut.example.org"
    "LegalCopyright=Copyright © 2026 Stillcut"
    "LegalTrademarks="
    "OriginalFilename="
    "ProductName=Stillcut"
    "ProductVersion=1.0"
    "Comments="
  DEPENDS make_version_resource ${_icons}
  COMMENT "Writing the version resource and the icon file of Stillcut"
  VERBATIM)
add_custom_target(stillcut_version_resource
  DEPENDS ${_gen}/stillcut.version.bin ${_gen}/stillcut.icon.ico)
