# Writes the web bundle: selfdoc-viewer.js (the module factory Emscripten
# wrote, closed inside the element's script so that the page gains no global
# but the element) and the page templates beside it: the self-displaying
# page's, and the static site's.
file(READ ${GLUE} glue)
file(READ ${WEB_DIR}/selfdoc-viewer-element.js element)
file(MAKE_DIRECTORY ${OUT})
# The factory sees no fetch: it then decodes the WebAssembly it carries at
# once, where fetching its own data: URL would wait for the page's parser
# and the network's loader, a few milliseconds of the first screen.
file(WRITE ${OUT}/selfdoc-viewer.js.tmp
  "// selfdoc-viewer: <selfdoc-viewer src=\"FILE\"> shows a self-displaying document.\n(() => {\n"
  "const createSelfdocModule = ((fetch) => {\n${glue}\nreturn createSelfdocModule;\n})();\n"
  "${element}\n})();\n")
file(RENAME ${OUT}/selfdoc-viewer.js.tmp ${OUT}/selfdoc-viewer.js)
configure_file(${WEB_DIR}/page.html ${OUT}/page.html COPYONLY)
# The static site's document page and index (selfdoc-export --site).
configure_file(${WEB_DIR}/site-page.html ${OUT}/site-page.html COPYONLY)
configure_file(${WEB_DIR}/site-index.html ${OUT}/site-index.html COPYONLY)
