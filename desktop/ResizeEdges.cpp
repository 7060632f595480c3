#include "ResizeEdges.h"

#include <gtk/gtk.h>

namespace desktop {
namespace {

constexpr int kEdge = 5;     // thickness of an edge's grip
constexpr int kCorner = 10;  // side of a corner's grip, which lies over the two edges' ends

struct Grip {
    GdkWindowEdge edge;
    GdkCursorType cursor;
    GtkAlign across, down;  // START or END: at that side; FILL: along the whole side
};

// Edges first, so that the corners lie above them.
constexpr Grip kGrips[] = {
    {GDK_WINDOW_EDGE_NORTH, GDK_TOP_SIDE, GTK_ALIGN_FILL, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_SOUTH, GDK_BOTTOM_SIDE, GTK_ALIGN_FILL, GTK_ALIGN_END},
    {GDK_WINDOW_EDGE_WEST, GDK_LEFT_SIDE, GTK_ALIGN_START, GTK_ALIGN_FILL},
    {GDK_WINDOW_EDGE_EAST, GDK_RIGHT_SIDE, GTK_ALIGN_END, GTK_ALIGN_FILL},
    {GDK_WINDOW_EDGE_NORTH_WEST, GDK_TOP_LEFT_CORNER, GTK_ALIGN_START, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_NORTH_EAST, GDK_TOP_RIGHT_CORNER, GTK_ALIGN_END, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GDK_BOTTOM_LEFT_CORNER, GTK_ALIGN_START, GTK_ALIGN_END},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GDK_BOTTOM_RIGHT_CORNER, GTK_ALIGN_END, GTK_ALIGN_END},
};

int gripSize(GtkAlign along, GtkAlign across) {
    if (along == GTK_ALIGN_FILL) return -1;
    return across == GTK_ALIGN_FILL ? kEdge : kCorner;
}

void setCursor(GtkWidget* widget, gpointer grip) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkCursor* cursor = gdk_cursor_new_for_display(gdk_window_get_display(window),
                                                   static_cast<const Grip*>(grip)->cursor);
    gdk_window_set_cursor(window, cursor);
    g_object_unref(cursor);
}

gboolean onGripPress(GtkWidget* widget, GdkEventButton* event, gpointer grip) {
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return TRUE;
    gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(widget)),
                                 static_cast<const Grip*>(grip)->edge,
                                 static_cast<int>(event->button), static_cast<int>(event->x_root),
                                 static_cast<int>(event->y_root), event->time);
    return TRUE;
}

GtkWidget* newGrip(const Grip& grip) {
    GtkWidget* box = gtk_event_box_new();  // with a window of its own, to carry the cursor
    gtk_widget_set_halign(box, grip.across);
    gtk_widget_set_valign(box, grip.down);
    gtk_widget_set_size_request(box, gripSize(grip.across, grip.down),
                                gripSize(grip.down, grip.across));
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    auto* data = const_cast<Grip*>(&grip);
    g_signal_connect(box, "realize", G_CALLBACK(setCursor), data);
    g_signal_connect(box, "button-press-event", G_CALLBACK(onGripPress), data);
    // Shown or hidden only by the window's state.
    gtk_widget_set_no_show_all(box, TRUE);
    gtk_widget_show(box);
    return box;
}

void setGripVisible(GtkWidget* child, gpointer visible) {
    if (child != gtk_bin_get_child(GTK_BIN(gtk_widget_get_parent(child)))) {
        gtk_widget_set_visible(child, GPOINTER_TO_INT(visible));
    }
}

// The window manager may maximise or restore the window at any time: the border follows.
gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer layers) {
    const bool fillsScreen = (event->new_window_state &
                              (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
    gtk_container_foreach(GTK_CONTAINER(layers), setGripVisible, GINT_TO_POINTER(!fillsScreen));
    return FALSE;
}

// The grips that would lie over the widget in the top-right corner.
struct CornerGrips {
    GtkWidget* north = nullptr;
    GtkWidget* east = nullptr;
    GtkWidget* northEast = nullptr;
};

// The corner widget's size follows its content and theme: the grips follow its allocation. The
// margins change only when the size does, so the new layout settles in one more pass.
void onCornerAllocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    const auto* grips = static_cast<const CornerGrips*>(data);
    gtk_widget_set_margin_end(grips->north, allocation->width);
    gtk_widget_set_margin_top(grips->east, allocation->height);
    gtk_widget_set_margin_top(grips->northEast, allocation->height);
}

}  // namespace

GtkWidget* withResizeEdges(GtkWindow* window, GtkWidget* content, GtkWidget* clearOf) {
    GtkWidget* layers = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(layers), content);
    auto* corner = new CornerGrips;
    for (const Grip& grip : kGrips) {
        GtkWidget* box = newGrip(grip);
        gtk_overlay_add_overlay(GTK_OVERLAY(layers), box);
        if (grip.edge == GDK_WINDOW_EDGE_NORTH) corner->north = box;
        if (grip.edge == GDK_WINDOW_EDGE_EAST) corner->east = box;
        if (grip.edge == GDK_WINDOW_EDGE_NORTH_EAST) corner->northEast = box;
    }
    g_signal_connect_data(clearOf, "size-allocate", G_CALLBACK(onCornerAllocated), corner,
                          +[](gpointer data, GClosure*) { delete static_cast<CornerGrips*>(data); },
                          GConnectFlags{});
    g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState), layers);
    return layers;
}

}  // namespace desktop
