// A record page's controller as the page uses it: the list is read when the page is shown, and the deep link
// (?id=…) opens its record's editor once the list has arrived.

import { useEffect, useState } from 'preact/hooks';

import { RecordListController, type RecordListState, type RecordServices } from './recordList';
import { useDeepLink } from './router';

export interface RecordListOptions {
  deepLink?: boolean;
}

export function useRecordList<T extends { id: string }>(
  services: RecordServices<T>,
  { deepLink = true }: RecordListOptions = {},
): [RecordListState<T>, RecordListController<T>] {
  const [controller] = useState(() => new RecordListController(services));
  const [state, setState] = useState(controller.state);

  useEffect(() => {
    const unsubscribe = controller.subscribe(setState);
    void controller.load();
    return unsubscribe;
  }, [controller]);

  useDeepLink(deepLink ? state.list : null, (record) => controller.open(record));
  return [state, controller];
}
