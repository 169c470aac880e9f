# frestle_bundle(TARGET DIRECTORY dir NAME name IDENTIFIER id)
# Makes <dir>/<name>.app a real application bundle: Contents/Info.plist and
# the target's executable in Contents/MacOS. Called again for the same target,
# it makes another bundle around a copy of the executable (a copy, not a link:
# a process's bundle is the folder around its resolved executable).
function(frestle_bundle target)
  cmake_parse_arguments(B "" "DIRECTORY;NAME;IDENTIFIER" "" ${ARGN})
  set(contents "${B_DIRECTORY}/${B_NAME}.app/Contents")
  get_target_property(executable ${target} OUTPUT_NAME)
  if(NOT executable)
    set(executable ${target})
  endif()
  get_target_property(first_bundle ${target} FRESTLE_BUNDLE_CONTENTS)
  if(NOT first_bundle)
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY "${contents}/MacOS"
      FRESTLE_BUNDLE_CONTENTS "${contents}")
  else()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory "${contents}/MacOS"
      COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${target}>" "${contents}/MacOS/${executable}"
      VERBATIM)
  endif()
  file(GENERATE OUTPUT "${contents}/Info.plist" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<plist version=\"1.0\">
<dict>
	<key>CFBundleExecutable</key>
	<string>${executable}</string>
	<key>CFBundleIdentifier</key>
	<string>${B_IDENTIFIER}</string>
	<key>CFBundleName</key>
	<string>${B_NAME}</string>
	<key>CFBundlePackageType</key>
	<string>APPL</string>
</dict>
</plist>
")
endfunction()
