# frestle_bundle(TARGET DIRECTORY dir NAME name IDENTIFIER id
#                [INFO_PLIST template] [RESOURCES file...])
# Makes <dir>/<name>.app a real application bundle: Contents/Info.plist and
# the target's executable in Contents/MacOS. A template Info.plist gets
# @BUNDLE_EXECUTABLE@, @BUNDLE_IDENTIFIER@, @BUNDLE_NAME@ and @PROJECT_VERSION@
# filled in; resources are copied into Contents/Resources. Called again for the same target,
# it makes another bundle around a copy of the executable (a copy, not a link:
# a process's bundle is the folder around its resolved executable).
function(frestle_bundle target)
  cmake_parse_arguments(B "" "DIRECTORY;NAME;IDENTIFIER;INFO_PLIST" "RESOURCES" ${ARGN})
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
  foreach(resource IN LISTS B_RESOURCES)
    get_filename_component(resource_name "${resource}" NAME)
    configure_file("${resource}" "${contents}/Resources/${resource_name}" COPYONLY)
  endforeach()
  if(B_INFO_PLIST)
    set(BUNDLE_EXECUTABLE "${executable}")
    set(BUNDLE_IDENTIFIER "${B_IDENTIFIER}")
    set(BUNDLE_NAME "${B_NAME}")
    configure_file("${B_INFO_PLIST}" "${contents}/Info.plist" @ONLY)
    return()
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
