import { Icon } from "./Icon.tsx";

export interface SnackbarProps {
  error: string | null;
  notice: string | null;
  onDismissError: () => void;
  onDismissNotice: () => void;
}

/** The window's two message slots. Messages stay until dismissed or replaced: no timer. */
export function Snackbar({ error, notice, onDismissError, onDismissNotice }: SnackbarProps) {
  if (!error && !notice) return null;
  return (
    <div className="snackbar" role="status" aria-live="polite">
      {error && (
        <div className="snackbar__message snackbar__message--error">
          <Icon name="alert" size={18} />
          <span className="snackbar__text">{error}</span>
          <button type="button" className="snackbar__dismiss" aria-label="Dismiss" onClick={onDismissError}>
            ✕
          </button>
        </div>
      )}
      {notice && (
        <div className="snackbar__message">
          <span className="snackbar__text">{notice}</span>
          <button type="button" className="snackbar__dismiss" aria-label="Dismiss" onClick={onDismissNotice}>
            ✕
          </button>
        </div>
      )}
    </div>
  );
}
