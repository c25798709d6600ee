import type { ButtonHTMLAttributes } from 'preact';

import './Button.css';

export type ButtonVariant = 'main' | 'accent' | 'ghost' | 'danger';

type Props = Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type'> & {
  variant?: ButtonVariant;
  small?: boolean;
  type?: 'button' | 'submit';
};

// A button in one of the four looks: main (strong brand), accent, ghost (outlined) and danger.
export function Button({ variant = 'main', small = false, type = 'button', class: extra, ...rest }: Props) {
  const classes = ['btn', `btn-${variant}`, small ? 'btn-small' : '', typeof extra === 'string' ? extra : '']
    .filter(Boolean)
    .join(' ');
  return <button type={type} class={classes} {...rest} />;
}
