#pragma once
// One pan/zoom matrix shared by any number of plots; changed() fires when it is replaced by a
// different matrix.
#include "plot/matrix4.h"
#include "ui/notifier.h"

namespace plot {

class ViewTransform : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;

    const Matrix4 &matrix() const { return m_matrix; }
    void setMatrix(const Matrix4 &matrix);

private:
    Matrix4 m_matrix;
};

}  // namespace plot
