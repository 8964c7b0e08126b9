# The build number the About window shows ("Build 1.3.0.0"), written into the files as their
# provenance.
target_compile_definitions(stillcut_export PRIVATE STILLCUT_FILE_VERSION="${PROJECT_VERSION}.0")
# A contact sheet's header says the file's size and frame size as the status bar does.
target_link_libraries(stillcut_export PUBLIC stillcut_fileinfo)
