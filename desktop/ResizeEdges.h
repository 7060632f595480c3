#pragma once
// The frameless window's resize border: a few pixels along each edge and at each corner, laid
// over the content, that show the matching cursor and start the window manager's resize drag. A
// maximised or fullscreen window has no border to drag.
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace desktop {

// `content` with the border around it, as one widget to put in the window. The border keeps clear
// of `clearOf`, a widget in the content's top-right corner (the title bar's buttons), which so
// takes presses over its whole area: the top edge ends left of it, the right edge and the
// top-right corner's grip begin below it.
GtkWidget* withResizeEdges(GtkWindow* window, GtkWidget* content, GtkWidget* clearOf);

}  // namespace desktop
