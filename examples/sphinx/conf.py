# A Sphinx project whose pages are quillane's Markdown, read by MyST.
# scripts/test.sh builds it with warnings as errors (see check.sh beside this file).
project = "quillane examples"
extensions = ["myst_parser"]
# $$ displays become math; \begin{aligned} blocks are read as amsmath environments.
myst_enable_extensions = ["dollarmath", "amsmath"]
source_suffix = {".md": "markdown"}
# The copy of the examples beside the pages holds their figures only.
exclude_patterns = ["_build", "examples"]
html_theme = "basic"
