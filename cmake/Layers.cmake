# A target sees the headers of its own layer and of the layers it links, and no others:
# each layer folder is published through an include root of its own in the build tree
# (a link to the folder), so that "#include "services/..."" fails to compile in a view.
# Everything includes by path from the repository root ("codec/json.h").
function(kb_layer_headers target folder)
  set(root ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
