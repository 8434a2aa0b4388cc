#pragma once

#include <QMetaType>
#include <QString>

#include <list>

// An output card as the main window hands it to the output settings page.
struct ST_OutputWidgetData
{
    int cardNumber = 0;
    QString displayName;
};

Q_DECLARE_METATYPE(ST_OutputWidgetData)
Q_DECLARE_METATYPE(std::list<ST_OutputWidgetData>)
