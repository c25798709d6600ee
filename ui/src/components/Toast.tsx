import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useState } from 'preact/hooks';

import './Toast.css';

export interface ToastOptions {
  // A sticky toast stays until it is clicked; others also leave after a few seconds.
  sticky?: boolean;
}

interface ToastApi {
  show(text: string, options?: ToastOptions): void;
}

interface Shown {
  key: number;
  text: string;
  sticky: boolean;
}

const AUTO_HIDE_MS = 4000;

const ToastContext = createContext<ToastApi>({ show: () => undefined });

export function useToast(): ToastApi {
  return useContext(ToastContext);
}

// Holds the one toast of the page, at the bottom right; a new toast replaces the shown one.
export function ToastProvider({ children }: { children: ComponentChildren }) {
  const [shown, setShown] = useState<Shown | null>(null);

  const show = useCallback((text: string, options: ToastOptions = {}) => {
    setShown((prev) => ({ key: (prev?.key ?? 0) + 1, text, sticky: options.sticky === true }));
  }, []);
  const api = useMemo(() => ({ show }), [show]);

  useEffect(() => {
    if (!shown || shown.sticky) return;
    const timer = setTimeout(() => setShown((cur) => (cur?.key === shown.key ? null : cur)), AUTO_HIDE_MS);
    return () => clearTimeout(timer);
  }, [shown]);

  return (
    <ToastContext.Provider value={api}>
      {children}
      <div class="toast-host" role="status" aria-live="polite">
        {shown && (
          <button type="button" class="toast" key={shown.key} onClick={() => setShown(null)}>
            {shown.text}
          </button>
        )}
      </div>
    </ToastContext.Provider>
  );
}
