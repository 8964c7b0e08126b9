# The build number the About window shows ("Build 1.3.0.0"), written into the files as their
# provenance.
target_compile_definitions(stillcut_export PRIVATE STILLCUT_FILE_VERSION="${PROJECT_VERSION}.0")
