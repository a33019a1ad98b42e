#pragma once

class TNavigation;

/**
 * "确定" of the query window's deletion panel: asks, then deletes the
 * current consignment with the reason typed, its log line and the removal
 * in one transaction.
 */
void confirmQueryDeletion(TNavigation *window);
