# Build settings shared by the application, its browser link and the extension
# relay: identifiers that browsers and the desktop see. They are chosen once,
# here, at configure time, and reach the code through a generated header:
#   #include "tesk/Config.h"
include_guard(GLOBAL)

set(TESK_APP_BUNDLE_ID "org.tesk.Tesk" CACHE STRING "Application identifier")
set(TESK_EXTENSION_BUNDLE_ID "${TESK_APP_BUNDLE_ID}.extension" CACHE STRING
  "Identifier of the extension relay (the application's identifier + .extension)")
set(TESK_NATIVE_HOST_NAME "org.tesk.tesk" CACHE STRING
  "Native-messaging host name (lower-case letters, digits, dots and underscores)")
set(TESK_CHROME_EXTENSION_ID "kfomfecjmgjpbhabmhhmckdpiolmlpkn" CACHE STRING
  "Identifier of the Chromium-family extension (32 letters a to p)")
set(TESK_FIREFOX_EXTENSION_ID "extension@tesk.org" CACHE STRING "Firefox add-on identifier")
set(TESK_CHROME_STORE_UPDATE_HOST "clients2.google.com" CACHE STRING
  "Host of the Chrome Web Store update endpoint")
set(TESK_EDGE_STORE_UPDATE_HOST "edge.microsoft.com" CACHE STRING
  "Host of the Edge Add-ons update endpoint")

set(TESK_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/Config.h.in
  ${TESK_GENERATED_DIR}/tesk/Config.h @ONLY)

if(NOT TARGET tesk_build_settings)
  add_library(tesk_build_settings INTERFACE)
  target_include_directories(tesk_build_settings INTERFACE ${TESK_GENERATED_DIR})
endif()
