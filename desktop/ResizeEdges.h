#pragma once
// The frameless window's resize border: a few pixels along each edge and at each corner, laid
// over the content, that show the matching cursor and start the window manager's resize drag. A
// maximised or fullscreen window has no border to drag.
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace desktop {

// `content` with the border around it, as one widget to put in the window.
GtkWidget* withResizeEdges(GtkWindow* window, GtkWidget* content);

}  // namespace desktop
