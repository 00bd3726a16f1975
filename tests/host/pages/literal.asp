plain <b>text</b>
with CR LF, "quotes", \ and <!-- a comment -->
