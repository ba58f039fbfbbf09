#pragma once
// One pointer event as the plot reports it to its layers and its owner.
#include <QPointF>
#include <Qt>

namespace plot {

struct PointerEvent {
    enum class Kind { Down, Move, Up, Cancel, Hover, Exit, DragEnd, LongPressEnd };
    enum class Device { Mouse, Touch, Stylus, InvertedStylus, Trackpad };

    Kind kind = Kind::Hover;
    Device device = Device::Mouse;
    Qt::MouseButtons buttons;
    int id = 0;          // the pointer: 0 for the mouse, the touch point or stylus id otherwise
    QPointF position;    // in the plot widget's logical pixels
    quint64 time = 0;    // the input event's time stamp (ms), 0 when it has none

    // False for the kinds that end an interaction: exit, up, cancel, drag end, long-press end.
    bool continuesInteraction() const
    {
        switch (kind) {
        case Kind::Exit:
        case Kind::Up:
        case Kind::Cancel:
        case Kind::DragEnd:
        case Kind::LongPressEnd: return false;
        case Kind::Down:
        case Kind::Move:
        case Kind::Hover: break;
        }
        return true;
    }
};

}  // namespace plot
