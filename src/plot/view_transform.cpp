/*
 * The matrix is stored before listeners are notified, so they read the new one.
 */
#include "plot/view_transform.h"

namespace plot {

void ViewTransform::setMatrix(const Matrix4 &matrix)
{
    if (matrix == m_matrix)
        return;
    m_matrix = matrix;
    notifyListeners();
}

}  // namespace plot
