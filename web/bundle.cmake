# Writes the web bundle: selfdoc-viewer.js (the module factory Emscripten
# wrote, closed inside the element's script so that the page gains no global
# but the element) and the page template beside it.
file(READ ${GLUE} glue)
file(READ ${WEB_DIR}/selfdoc-viewer-element.js element)
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/selfdoc-viewer.js.tmp
  "// selfdoc-viewer: <selfdoc-viewer src=\"FILE\"> shows a self-displaying document.\n(() => {\n"
  "${glue}\n${element}\n})();\n")
file(RENAME ${OUT}/selfdoc-viewer.js.tmp ${OUT}/selfdoc-viewer.js)
configure_file(${WEB_DIR}/page.html ${OUT}/page.html COPYONLY)
