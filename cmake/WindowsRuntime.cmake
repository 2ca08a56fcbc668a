# The DLLs a Tavrin built with mingw-w64 needs at run time besides the system's own: Qt's libraries
# and plugins, and the compiler's runtime. Sets
#   TAVRIN_QT_DLLS           Qt6Core, Qt6Gui and Qt6Widgets
#   TAVRIN_QT_PLUGINS        <subfolder>/<plugin>.dll pairs as "subfolder;file;subfolder;file…"
#   TAVRIN_MINGW_DLLS        libgcc_s_seh-1, libstdc++-6 and libwinpthread-1
#   TAVRIN_RUNTIME_DLL_DIRS  the folders holding all of these, for Wine's search path

get_target_property(tavrin_qtcore_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT tavrin_qtcore_dll)
    get_target_property(tavrin_qtcore_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(tavrin_qt_bin "${tavrin_qtcore_dll}" DIRECTORY)
get_filename_component(tavrin_qt_prefix "${tavrin_qt_bin}" DIRECTORY)

set(TAVRIN_QT_DLLS)
foreach(module Core Gui Widgets)
    list(APPEND TAVRIN_QT_DLLS "${tavrin_qt_bin}/Qt6${module}.dll")
endforeach()
# The Windows platform, the native style, and GIF for the background pictures.
set(TAVRIN_QT_PLUGINS
    platforms "${tavrin_qt_prefix}/plugins/platforms/qwindows.dll"
    styles "${tavrin_qt_prefix}/plugins/styles/qwindowsvistastyle.dll"
    imageformats "${tavrin_qt_prefix}/plugins/imageformats/qgif.dll")

# Debian ships them with their debugging symbols (libstdc++ alone is 23 MB); the copies that ship
# are stripped.
set(tavrin_mingw_dir "${CMAKE_BINARY_DIR}/mingw-runtime")
set(TAVRIN_MINGW_DLLS)
foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(found "${found}" REALPATH)
    if(NOT EXISTS "${found}")
        message(FATAL_ERROR "The compiler does not know where ${dll} is")
    endif()
    set(stripped "${tavrin_mingw_dir}/${dll}")
    if("${found}" IS_NEWER_THAN "${stripped}")
        file(MAKE_DIRECTORY "${tavrin_mingw_dir}")
        execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded -o "${stripped}" "${found}"
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "Cannot strip ${found}")
        endif()
    endif()
    list(APPEND TAVRIN_MINGW_DLLS "${stripped}")
endforeach()
set(TAVRIN_RUNTIME_DLL_DIRS "${tavrin_qt_bin}" "${tavrin_mingw_dir}")
