#pragma once

#include "DataSet.h"

#include <QObject>
#include <QString>

/**
 * The image data module: the image connection Con_Img and its scratch query.
 * One instance, ::DmLocal, created at start-up before the main data module.
 */
class TDmLocal : public QObject
{
    Q_OBJECT
public:
    explicit TDmLocal(QObject *parent = nullptr);
    ~TDmLocal() override;

    /**
     * Reads LocalSvr.ini in \a folder and, when host, database and user are all
     * given, opens the image connection. Returns the connection's error text;
     * empty when connected or when the settings are incomplete (Con_Img then
     * stays closed and the image functions test for it).
     */
    QString DataModuleCreate(const QString &folder);

    /** Returns true when the image connection is open. */
    static bool connected();

    /**
     * Opens SmpDsGetImg with the stored images of consignment \a numId
     * (GetImg), oldest first. Throws DbError on a database failure.
     */
    void openImages(qint64 numId);

    DataSet *QyTemp;      ///< ad-hoc queries on the image connection
    DataSet *SmpDsGetImg; ///< the images of one consignment (GetImg), field Img
};

/** The one image data module; null until it is created. */
extern TDmLocal *DmLocal;
