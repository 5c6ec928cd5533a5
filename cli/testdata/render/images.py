"""Image calls become Markdown images, with paths seen from this file."""

render_image("img/./plot.png", alt="A [plot]", title='The "plot"')
render_plot('../shared/fig (1).png', caption="Shared figure")
render_figure(
    src="https://example.org/a b.png",
    alt="Remote",
)
render_image("#anchor")
render_image("data:image/png;base64,AAAA")
render_image("a.png", width=3)
render_image(alt="no source")
render_image("a.png")  # a trailing comment rejects the call
after = 1
