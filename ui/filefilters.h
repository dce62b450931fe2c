// The filters of the input and output file dialogs, shared by the Home tab and the task editor.
#pragma once

#include <QString>

namespace FileFilters {

inline const QString InputFilter = QStringLiteral("Image/Audio Files (*.png *.jpg *.jpeg *.webp *.bmp *.wav *.mp3);;"
                                                  "Image Files (*.png *.jpg *.jpeg *.webp *.bmp);;"
                                                  "Audio Files (*.wav *.mp3);;"
                                                  "Any File (*)");
inline const QString InputDefaultSuffix = QStringLiteral("png");

inline const QString OutputFilter = QStringLiteral("Text File (*.txt);;HTML File (*.html);;Any File (*)");
inline const QString OutputDefaultSuffix = QStringLiteral("html");

} // namespace FileFilters
