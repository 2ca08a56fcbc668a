# The Windows resources of tavrin.exe (resources/tavrin.rc): its icon, its version information and
# its application manifest. Sets
#   TAVRIN_VERSION_QUAD  the version as Windows writes it, four numbers ("1.0.0.0"), which the
#                        installer's version information takes too
# and defines tavrin_add_windows_resources(TARGET).

set(tavrin_version_numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
foreach(part PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
        list(APPEND tavrin_version_numbers 0)
    else()
        list(APPEND tavrin_version_numbers ${PROJECT_VERSION_${part}})
    endif()
endforeach()
list(JOIN tavrin_version_numbers "." TAVRIN_VERSION_QUAD)
list(JOIN tavrin_version_numbers "," TAVRIN_VERSION_COMMAS)

function(tavrin_add_windows_resources target)
    # A resource script writes a quotation mark inside a string as two.
    string(REPLACE "\"" "\"\"" TAVRIN_AUTHOR_RC "${TAVRIN_AUTHOR}")
    set(TAVRIN_DESCRIPTION_RC "Tavrin ${PROJECT_DESCRIPTION}")
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/resources)
    configure_file(${PROJECT_SOURCE_DIR}/resources/tavrin_version.h.in
                   ${generated}/tavrin_version.h @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/resources/tavrin.manifest.in
                   ${generated}/tavrin.manifest @ONLY)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/resources/tavrin.rc)
    # windres finds the header and the manifest named in the script on the include path.
    target_include_directories(${target} PRIVATE ${generated})
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/resources/tavrin.rc APPEND PROPERTY
                 OBJECT_DEPENDS ${generated}/tavrin_version.h ${generated}/tavrin.manifest)
    if(MSVC)
        # MSVC's linker merges a manifest listed among the sources into the one it embeds.
        target_sources(${target} PRIVATE ${generated}/tavrin.manifest)
    endif()
endfunction()
