# The browser build, included by CMakeLists.txt under emscripten's
# toolchain (tools/build-web runs it). The layers are the desktop's, each
# file taking src/gl1/gl1redirect.h first so that the scenes draw through
# gl1 on WebGL 2; the platform's host is the page's canvas, and the sound's
# output is the page's Web Audio. ODE comes from tools/build-web-deps.
set(ZIMBO_WEB_DEPS "${CMAKE_SOURCE_DIR}/build-web/deps" CACHE PATH "where tools/build-web-deps installed ODE")
if(NOT EXISTS "${ZIMBO_WEB_DEPS}/lib/libode.a")
  message(FATAL_ERROR "no ODE for the browser in ${ZIMBO_WEB_DEPS}; run tools/build-web-deps first")
endif()
add_library(zimboode STATIC IMPORTED)
set_target_properties(zimboode PROPERTIES
  IMPORTED_LOCATION "${ZIMBO_WEB_DEPS}/lib/libode.a"
  INTERFACE_INCLUDE_DIRECTORIES "${ZIMBO_WEB_DEPS}/include"
  INTERFACE_COMPILE_DEFINITIONS dDOUBLE)

# What each folder leaves out in the browser: the desktop's hosts (X11,
# EGL, libpng's stills) and sound outputs (ALSA, the player process,
# decoding into files, the MP3 decoder, which the browser does itself).
set(webSkip_platform "platform_(window|offscreen|stills|lent|x11|xpicture)\\.cpp$")
set(webSkip_sound "/sound(check|decode|mp3|output|player)\\.cpp$")

function(zimbo_web_layer name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/main/main.cpp)
  if(DEFINED webSkip_${folder})
    list(FILTER sources EXCLUDE REGEX "${webSkip_${folder}}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src/${folder})
  if(NOT folder STREQUAL "gl1" AND NOT folder STREQUAL "random")
    target_compile_options(${name} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/src/gl1/gl1redirect.h")
    target_compile_definitions(${name} PRIVATE ZIMBO_GL1)
    target_link_libraries(${name} PUBLIC zimbogl1)
  endif()
endfunction()

zimbo_web_layer(zimborandom random)
zimbo_web_layer(zimbogl1 gl1)
target_include_directories(zimbogl1 PUBLIC ${CMAKE_SOURCE_DIR}/src/gl1)
zimbo_web_layer(zimboplatform platform)
zimbo_web_layer(zimbotrace trace)
target_link_libraries(zimbotrace PRIVATE zimboplatform)
zimbo_web_layer(zimborender render)
target_link_libraries(zimborender PRIVATE zimboplatform zimborandom)
zimbo_web_layer(zimbotext text)
target_link_libraries(zimbotext PRIVATE zimborender zimbotrace)
zimbo_web_layer(zimboboxfield boxfield)
target_link_libraries(zimboboxfield PUBLIC zimboode PRIVATE zimborender zimbotrace)
zimbo_web_layer(zimbosound sound)
set_source_files_properties(src/sound/synth.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
zimbo_web_layer(zimboeffects effects)
target_link_libraries(zimboeffects PRIVATE zimbotext zimboboxfield zimborender zimborandom)
zimbo_web_layer(zimbocore main)
target_link_libraries(zimbocore PUBLIC
  zimboeffects zimbosound zimbotext zimboboxfield zimborender zimboplatform zimbotrace zimborandom)

# The loop waits for the browser's animation frames (platform_web.cpp):
# only the functions on the stack during that wait are made able to
# unwind and rewind, which keeps the rest of the code as fast as without.
# An optimised build inlines pglutMainLoop into main (the linker then says
# the name is not there); it is listed for a build that does not.
set(webAsyncify "main" "pglutMainLoop()" "webRun()")
list(JOIN webAsyncify "','" webAsyncifyList)
set(webLinkOptions
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sASYNCIFY -sASYNCIFY_ONLY=['${webAsyncifyList}']
  -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=['_main','_soundWebRender','_malloc']
  -sEXPORTED_RUNTIME_METHODS=['HEAP16']
  --closure=0)

# Two of them: beside its wasm, for a web server, and one file with the
# wasm inside, which opens from disk.
foreach(variant zimbokvarri zimbokvarri-single)
  add_executable(${variant} ${CMAKE_SOURCE_DIR}/src/main/main.cpp)
  target_compile_options(${variant} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/src/gl1/gl1redirect.h")
  target_compile_definitions(${variant} PRIVATE ZIMBO_GL1 ZIMBO_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${variant} PRIVATE zimbocore)
  target_link_options(${variant} PRIVATE ${webLinkOptions})
  set_target_properties(${variant} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
target_link_options(zimbokvarri-single PRIVATE -sSINGLE_FILE)
